#include "camera/version_collection.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "camera/firmware_version.h"
#include "model/camera_models.h"

namespace camera {

using namespace model;

VersionResult RunVersionQueries(DeviceTable& table, int count, const VersionRun& run) {
  VersionResult result;
  const auto start = std::chrono::steady_clock::now();
  count = std::clamp(count, 0, kMaxDevices);
  if (count == 0 || !run.exchange) return result;

  struct Camera {
    std::vector<ConnectionReport> reports;
    bool done = false;
    bool asked = false;
    bool failed = false;  // no version in part 0
    bool reportedFailure = false;
    bool unverified = false;
  };
  std::vector<Camera> cameras(static_cast<size_t>(count));
  std::atomic<int> next{0};
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  int flushed = 0;

  const auto cancelled = [&run] { return run.cancelled && run.cancelled(); };

  const auto worker = [&] {
    for (;;) {
      const int row = next.fetch_add(1);
      if (row >= count) return;
      Camera& camera = cameras[static_cast<size_t>(row)];
      if (run.beforeQuery) run.beforeQuery(row);
      // No query starts once Cancel is seen (the window's version step), and
      // a row without a camera is not asked.
      DeviceEntry& entry = table.entries[row];
      if (!cancelled() && entry.inUse == 1) {
        const CameraTarget target = CameraTargetOf(table, row);
        camera.asked = true;
        camera.unverified = !target.answered;
        VersionQueryCalls calls;
        calls.ask = [&](const char* parameter, char* value, size_t capacity) {
          std::optional<ConnectionReport> report = run.exchange(target, parameter, value, capacity);
          if (!report) return;
          if (run.report) run.report(*report);
          camera.reports.push_back(std::move(*report));
        };
        calls.mayAsk = [&] { return !cancelled(); };
        if (run.renamed) calls.renamed = [&](const char* model) { run.renamed(row, model); };
        const bool found = QueryFirmwareVersion(entry, calls);
        camera.failed = !found;
        camera.reportedFailure = !found && CameraVersionFailureReported(entry.model);
      }
      if (run.afterQuery) run.afterQuery(row);
      std::lock_guard<std::mutex> lock(mutex);
      camera.done = true;
      ++done;
      // The reports of every camera that is done, up to the first that is not.
      while (flushed < count && cameras[static_cast<size_t>(flushed)].done) {
        if (run.reportsInOrder) run.reportsInOrder(flushed, cameras[static_cast<size_t>(flushed)].reports);
        ++flushed;
      }
      changed.notify_all();
    }
  };

  if (run.onCallingThread) {
    worker();
  } else {
    const int workers = std::clamp(run.jobs, 1, count);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) threads.emplace_back(worker);
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (done < count) {
        if (changed.wait_for(lock, run.progressEvery, [&] { return done == count; })) break;
        if (run.progress)
          run.progress(done, count,
                       std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
      }
    }
    for (std::thread& t : threads) t.join();
  }

  for (const Camera& camera : cameras) {
    if (!camera.asked) continue;
    ++result.asked;
    if (camera.failed) ++result.failures;
    if (camera.reportedFailure) result.failed = true;
    if (camera.unverified) ++result.unverified;
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return result;
}

}  // namespace camera
