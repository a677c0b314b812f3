// Window calls (window/window_calls.h) kept in memory (MemoryWindow) and
// recorded: for the logic that the search worker runs, tested without Qt
// and on one thread.
#pragma once

#include <string>
#include <vector>

#include "window/memory_window.h"

namespace test_support {

class RecordingWindow : public MemoryWindow {
 public:
  struct CellWrite {
    int row;
    int column;
    std::string text;
  };

  RecordingWindow() { status = "Please input admin password, and push the search button."; }

  std::string GetItemText(int row, int column) override;
  void SetItemText(int row, int column, const std::string& text) override;
  int InsertItem(int row, const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  // Counted as one window call, then recorded cell by cell as the window
  // carries it out.
  void WriteRow(int row, bool insert, const std::vector<Cell>& cells) override;

  // Every cell write, in order, rows that do not exist included.
  std::vector<CellWrite> cellWrites;
  // "get R,C" and "set R,C" for each cell read and write, in order; a test
  // may add entries of its own between them.
  std::vector<std::string> log;
  // Window calls that wrote a row's cells (WriteRow), and every window call
  // that wrote anything (a row's cells in one go, a single cell, the status
  // line).
  int rowWrites = 0;
  int writeCalls = 0;
  // Writes of any kind: cells, inserted rows, the status line.
  int writes = 0;
 private:
  bool inRow_ = false;
};

}  // namespace test_support
