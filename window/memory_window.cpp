/*
 * Cell access checked against the list's bounds, over rows kept sorted by their first text. An
 * insertion shifts the index of every row below it.
 */
#include "window/memory_window.h"

#include <algorithm>

std::string MemoryWindow::GetItemText(int row, int column) {
  if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || column >= model::kListColumnCount) return {};
  return rows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void MemoryWindow::SetItemText(int row, int column, const std::string& text) {
  if (row >= 0 && row < static_cast<int>(rows.size()) && column >= 0 && column < model::kListColumnCount)
    rows[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
}

int MemoryWindow::InsertItem(int, const std::string& text) {
  // Finds the first row with a greater text, so equal texts keep their order of arrival: "002"
  // added to "001", "002", "003" lands at index 2.
  const auto at =
      std::upper_bound(rows.begin(), rows.end(), text, [](const std::string& t, const Row& r) { return t < r[0]; });
  Row row;
  row[0] = text;
  return static_cast<int>(rows.insert(at, row) - rows.begin());
}

void MemoryWindow::ShowMessage(const std::string& text, MessageIcon icon) {
  messages.push_back(text);
  icons.push_back(icon);
}
