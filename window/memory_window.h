// Window calls kept in memory: a list whose rows keep ascending order of
// their column-0 text as the dialog's list does, a status line, a password
// edit and the message boxes shown, in order.  Nothing waits for a click.
// norva-search-cli prints what it holds; the tests record the calls on it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "window/window_calls.h"
#include "model/list_columns.h"

class MemoryWindow : public WindowCalls {
 public:
  using Row = std::array<std::string, model::kListColumnCount>;

  // Cells of a row that does not exist read as empty; a write to one
  // changes nothing.
  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  // After the rows of equal text, as the list control places it; the index
  // asked for plays no part.
  int InsertItem(int row, const std::string& text) override;
  std::string GetStatusText() override { return status; }
  void SetStatusText(const std::string& text) override { status = text; }
  void ShowMessage(const std::string& text, MessageIcon icon) override;
  void SetSearchControls(bool searching) override { controls.push_back(searching); }

  std::vector<Row> rows;
  std::string status;
  // Message boxes, in the order shown.
  std::vector<std::string> messages;
  std::vector<MessageIcon> icons;
  // Each SetSearchControls, in order.
  std::vector<bool> controls;
};
