// The window calls: the narrow door between the search worker and the main
// dialog.  The worker (and the camera exchanges it runs) reach the list, the
// status line and message boxes only through these calls; the password it
// reads is the value the window keeps on each keystroke (MainDialogState).
// The dialog's implementation (app/qt_window_calls.h) carries each write, and
// each read of the status line, out on the user-interface thread while the
// caller waits; a read of a list cell comes from the list's
// own thread-safe copy of its texts.  Tests put a recording door in the
// window's place.
#pragma once

#include <string>
#include <vector>

enum class MessageIcon { None, Exclamation };

class WindowCalls {
 public:
  virtual ~WindowCalls() = default;

  // Device list cells; a row that does not exist reads as an empty text.
  virtual std::string GetItemText(int row, int column) = 0;
  virtual void SetItemText(int row, int column, const std::string& text) = 0;
  // Inserts a row whose column-0 text is `text`; the list keeps its rows in
  // ascending order of that text.  Returns the row index it landed at.
  virtual int InsertItem(int row, const std::string& text) = 0;

  // One row's changed cells in one call: with `insert`, the row is first
  // inserted with the text of the first cell (as InsertItem), then each cell
  // is written at `row` (as SetItemText), in order.  The window carries them
  // out in one trip; by default they are made one by one.
  struct Cell {
    int column;
    std::string text;
  };
  virtual void WriteRow(int row, bool insert, const std::vector<Cell>& cells) {
    if (insert && !cells.empty()) InsertItem(row, cells.front().text);
    for (const Cell& cell : cells) SetItemText(row, cell.column, cell.text);
  }

  // The status line under the buttons.
  virtual std::string GetStatusText() = 0;
  virtual void SetStatusText(const std::string& text) = 0;

  // A message box owned by the main dialog, caption TXT_TITLE, OK button;
  // returns when it is dismissed.
  virtual void ShowMessage(const std::string& text, MessageIcon icon) = 0;

  // The same box, but the caller goes on at once: a notice that must not
  // hold up the search.  By default the caller waits as for ShowMessage.
  virtual void PostNotice(const std::string& text, MessageIcon icon) { ShowMessage(text, icon); }

  // Idle: Search and the list enabled, Cancel disabled; searching: the reverse.
  virtual void SetSearchControls(bool searching) = 0;
};
