// norva-search-cli: one or more searches, the results printed as lines of
// tab-separated fields:
//   row <No.> <Model> <IP Address> <Subnet Mask> <Version>
//   status <text>            message <text>
//   elapsed_ms <click to idle>   worker_cpu_ms <cpu time of the search>
// Message boxes are answered at once.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "window/main_dialog_state.h"
#include "window/memory_window.h"
#include "window/window_search.h"

using namespace model;
using namespace discovery;

namespace {

// Keeps one record on one output line: a newline, carriage return or tab inside a text would
// otherwise split the line or shift the fields after it.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// The window's list and status line in memory; each window
// call is counted, and a message box is printed and answered at once.
class ConsoleWindow : public MemoryWindow {
 public:
  std::string GetItemText(int row, int column) override {
    ++calls;
    return MemoryWindow::GetItemText(row, column);
  }
  void SetItemText(int row, int column, const std::string& text) override {
    ++calls;
    MemoryWindow::SetItemText(row, column, text);
  }
  int InsertItem(int row, const std::string& text) override {
    ++calls;
    return MemoryWindow::InsertItem(row, text);
  }
  // Counts as one call however many cells it carries. The MemoryWindow:: calls bypass the counting
  // overrides, so a new row with four cells adds 1, where the default WriteRow would add 5.
  void WriteRow(int row, bool insert, const std::vector<Cell>& cells) override {
    ++calls;
    if (insert && !cells.empty()) MemoryWindow::InsertItem(row, cells.front().text);
    // Cells go to the row asked for, not to the index InsertItem returns, so the two must agree:
    // "003" belongs at row 2, after "001" and "002".
    for (const Cell& cell : cells) MemoryWindow::SetItemText(row, cell.column, cell.text);
  }
  std::string GetStatusText() override {
    ++calls;
    return status;
  }
  void SetStatusText(const std::string& text) override {
    ++calls;
    status = text;
  }
  // Runs on the worker thread during the search, so message lines come out ahead of the rows that
  // Print writes after the join. PostNotice also ends here through its default.
  void ShowMessage(const std::string& text, MessageIcon) override {
    ++calls;
    std::printf("message\t%s\n", Escaped(text).c_str());
  }
  void SetSearchControls(bool) override { ++calls; }

  // Reads the members directly, so printing adds nothing to the call count.
  void Print() const {
    for (const Row& r : rows)
      std::printf("row\t%s\t%s\t%s\t%s\t%s\n", r[0].c_str(), Escaped(r[1]).c_str(), Escaped(r[2]).c_str(), r[3].c_str(),
                  Escaped(r[4]).c_str());
    std::printf("status\t%s\n", Escaped(status).c_str());
  }
  // Needs no lock: main resets it before the worker starts and reads it after the join.
  long calls = 0;
};

// User plus system time of the calling thread alone, so both readings must be taken on the thread
// being measured. 1 s and 250000 us give 1250 ms.
double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
         usage.ru_stime.tv_usec / 1e3;
}

void Usage() {
  std::puts(
      "usage: norva-search-cli [--japanese] [--cancel-after MS] [--repeat N] [--quiet]\n"
      "                        [--receive-queue BYTES]\n"
      "Runs the utility's search on this host's interfaces and prints the list.\n"
      "The admin password, when wanted, comes from $NORVA_ADMIN_PASSWORD (never a command line).\n"
      "--receive-queue asks for that receive queue on every search socket instead of 4 MiB\n"
      "(212992 is what a stock system gives a program without CAP_NET_ADMIN).");
}

}  // namespace

int main(int argc, char** argv) {
  const char* passwordVariable = std::getenv("NORVA_ADMIN_PASSWORD");
  // An empty password makes RunWindowSearch skip the version queries.
  const std::string password = passwordVariable ? passwordVariable : "";
  int cancelAfterMs = -1;
  int repeat = 1;
  int receiveQueueBytes = kSearchReceiveQueueBytes;
  bool quiet = false;
  UiLanguageIndex language = kEnglish;
  // An option missing its value matches no branch and ends in the usage text with status 2.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--japanese")
      language = kJapanese;
    else if (arg == "--cancel-after" && i + 1 < argc)
      cancelAfterMs = std::atoi(argv[++i]);
    else if (arg == "--repeat" && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--quiet")
      quiet = true;
    else if (arg == "--receive-queue" && i + 1 < argc)
      receiveQueueBytes = std::max(1024, std::atoi(argv[++i]));
    else {
      Usage();
      return arg == "--help" ? 0 : 2;
    }
  }

  MainDialogState dlg;
  ConsoleWindow window;
  // Must be set before the search, which uses this pointer without a null check.
  dlg.windowCalls = &window;
  dlg.UiLanguage = language;
  dlg.m_adminPassword.Set(password);

  for (int run = 0; run < repeat; ++run) {
    const auto start = std::chrono::steady_clock::now();
    ClearSearchState(dlg.m_search);
    // RunWindowSearch does not clear the flag, so a cancel from the previous run would carry into
    // this one. It has to happen before the canceller starts.
    dlg.m_stop.ClearCancel();
    EnumerateNics(dlg.m_search);
    // The plan copies the interface slots and local addresses, so EnumerateNics must come first;
    // the queue size must be in place before the sockets are opened.
    SearchPlan plan = DialogSearchPlan(dlg);
    plan.receiveQueueBytes = receiveQueueBytes;
    std::unique_ptr<PosixDiscoveryIo> io = OpenSearchSockets(plan);
    window.rows.clear();
    window.calls = 0;

    std::thread canceller;
    if (cancelAfterMs >= 0)
      canceller = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(cancelAfterMs));
        dlg.m_stop.RequestCancel();
      });
    double cpu = 0;
    std::thread worker([&] {
      const double before = CpuMs();
      RunWindowSearch(dlg, *io, plan);
      cpu = CpuMs() - before;
    });
    worker.join();
    // Without --cancel-after there is no thread to join, and joining an empty one throws.
    if (canceller.joinable()) canceller.join();
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!quiet) window.Print();
    std::printf("rows\t%d\nelapsed_ms\t%.1f\nworker_cpu_ms\t%.1f\nwindow_calls\t%ld\n", dlg.m_rowCount, elapsed, cpu,
                window.calls);
    std::fflush(stdout);
  }
  return 0;
}
