// How long the list refresh of a search takes when every read and write of
// a cell is a window call carried out by the user-interface thread, as in the
// real program: the first refresh after a burst that brought 255 cameras,
// and a repeated refresh of the unchanged table.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <atomic>
#include <cstdio>
#include <thread>

#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "window/window_search.h"
#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace {

QApplication* g_app = nullptr;

// The list refresh of the dialog's state through its window calls; no
// version is asked.
void Refresh(MainDialog& dialog) { RefreshDeviceList(dialog.state(), false, discovery::SearchPlan{}); }

void FillTable(DeviceTable& table) {
  for (int i = 0; i < kMaxDevices; ++i) {
    char reply[96];
    const int n =
        std::snprintf(reply, sizeof reply, "system.id=TK-S10(10.77.%d.%d/16)&200 OK\r\n", 1 + i / 200, 1 + i % 200);
    StoreReply(table, reply, static_cast<size_t>(n));
  }
}

// Runs `work` on a worker thread while this (the UI) thread serves its
// window calls, and returns the worker's wall time in seconds.
template <typename F>
double OnWorker(F work) {
  std::atomic<bool> done{false};
  double seconds = 0;
  std::thread worker([&] {
    const auto start = std::chrono::steady_clock::now();
    work();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  return seconds;
}

void BM_FirstRefresh255(benchmark::State& state) {
  MainDialog dialog;
  dialog.setUp();
  FillTable(dialog.state().m_search.devices);
  for (auto _ : state) {
    dialog.deviceList().DeleteAllItems();
    state.SetIterationTime(OnWorker([&] { Refresh(dialog); }));
  }
}
BENCHMARK(BM_FirstRefresh255)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_UnchangedRefresh255(benchmark::State& state) {
  MainDialog dialog;
  dialog.setUp();
  FillTable(dialog.state().m_search.devices);
  OnWorker([&] { Refresh(dialog); });
  for (auto _ : state) state.SetIterationTime(OnWorker([&] { Refresh(dialog); }));
}
BENCHMARK(BM_UnchangedRefresh255)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  g_app = &app;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
