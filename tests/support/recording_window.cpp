#include "support/recording_window.h"

#include <algorithm>

using namespace model;

namespace test_support {

std::string RecordingWindow::GetItemText(int row, int column) {
  log.push_back("get " + std::to_string(row) + "," + std::to_string(column));
  if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column >= kListColumnCount) return {};
  return rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void RecordingWindow::SetItemText(int row, int column, const std::string& text) {
  ++writes;
  log.push_back("set " + std::to_string(row) + "," + std::to_string(column));
  cellWrites.push_back({row, column, text});
  if (row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < kListColumnCount)
    rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

// After the rows of equal text, as the list control places it; the index
// asked for plays no part.
int RecordingWindow::InsertItem(int, const std::string& text) {
  ++writes;
  const auto at =
      std::upper_bound(rows.begin(), rows.end(), text, [](const std::string& t, const Row& r) { return t < r[0]; });
  Row row;
  row[0] = text;
  return static_cast<int>(rows.insert(at, row) - rows.begin());
}

std::string RecordingWindow::GetStatusText() { return status; }

void RecordingWindow::SetStatusText(const std::string& text) {
  ++writes;
  status = text;
}

std::string RecordingWindow::GetPasswordEditText() {
  ++passwordReads;
  return password;
}

void RecordingWindow::ShowMessage(const std::string& text, MessageIcon icon) {
  messages.push_back(text);
  icons.push_back(icon);
}

void RecordingWindow::SetSearchControls(bool searching) { controls.push_back(searching); }

}  // namespace test_support
