// A window door (model/dialog_window.h) that records every call instead of
// reaching a window: a list whose rows keep ascending order of their
// column-0 text as the real list does, a status line, a password edit and
// message boxes.  For the logic that the search worker runs, tested without
// Qt and on one thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/dialog_window.h"
#include "model/list_columns.h"

namespace test_support {

using namespace model;

class RecordingWindow : public DialogWindow {
 public:
  using Row = std::array<std::string, kListColumnCount>;
  struct CellWrite {
    int row;
    int column;
    std::string text;
  };

  // Cells of a row that does not exist read as empty; a write to one is
  // recorded and changes nothing.
  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  int InsertItem(int row, const std::string& text) override;
  std::string GetStatusText() override;
  void SetStatusText(const std::string& text) override;
  std::string GetPasswordEditText() override;
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  void SetSearchControls(bool searching) override;

  std::vector<Row> rows;
  // The status line as the dialog shows it before the first search.
  std::string status = "Please input admin password, and push the search button.";
  // What the password edit holds, and how often it was read.
  std::string password;
  int passwordReads = 0;
  // Message boxes, in the order shown.
  std::vector<std::string> messages;
  std::vector<MessageIcon> icons;
  // Every cell write, in order, rows that do not exist included.
  std::vector<CellWrite> cellWrites;
  // "get R,C" and "set R,C" for each cell read and write, in order; a test
  // may add entries of its own between them.
  std::vector<std::string> log;
  // Each SetSearchControls, in order.
  std::vector<bool> controls;
  // Writes of any kind: cells, inserted rows, the status line.
  int writes = 0;
};

}  // namespace test_support
