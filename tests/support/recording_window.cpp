/*
 * Counts or logs window calls and passes them on to the base classes, which carry them out.
 * WriteRow raises inRow_ around the base call, so the cell writes made inside it still add to
 * writes and the log but not a second time to writeCalls.
 */
#include "support/recording_window.h"

namespace test_support {

std::string RecordingWindow::GetItemText(int row, int column) {
  log.push_back("get " + std::to_string(row) + "," + std::to_string(column));
  return MemoryWindow::GetItemText(row, column);
}

void RecordingWindow::SetItemText(int row, int column, const std::string& text) {
  ++writes;
  if (!inRow_) ++writeCalls;
  log.push_back("set " + std::to_string(row) + "," + std::to_string(column));
  // Recorded before the base call, so the entry does not depend on whether the row exists.
  cellWrites.push_back({row, column, text});
  MemoryWindow::SetItemText(row, column, text);
}

int RecordingWindow::InsertItem(int row, const std::string& text) {
  ++writes;
  if (!inRow_) ++writeCalls;
  return MemoryWindow::InsertItem(row, text);
}

void RecordingWindow::WriteRow(int row, bool insert, const std::vector<Cell>& cells) {
  ++rowWrites;
  ++writeCalls;
  inRow_ = true;  // the cells below belong to this one call
  WindowCalls::WriteRow(row, insert, cells);
  inRow_ = false;
}

void RecordingWindow::SetStatusText(const std::string& text) {
  ++writes;
  ++writeCalls;
  MemoryWindow::SetStatusText(text);
}

}  // namespace test_support
