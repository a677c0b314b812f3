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

namespace {

// The two ways share one worker: with `steps` it runs on the calling thread,
// otherwise `parallel` says how.
VersionResult RunVersionQueries(DeviceTable& table, int count, const VersionQuery& query, const RowSteps* steps,
                                const ParallelQueries* parallel) {
  VersionResult result;
  const auto start = std::chrono::steady_clock::now();
  count = std::clamp(count, 0, kMaxDevices);
  if (count == 0 || !query.exchange) return result;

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

  const auto cancelled = [&query] { return query.cancelled && query.cancelled(); };

  const auto worker = [&] {
    for (;;) {
      const int row = next.fetch_add(1);
      if (row >= count) return;
      Camera& camera = cameras[static_cast<size_t>(row)];
      if (steps && steps->beforeQuery) steps->beforeQuery(row);
      // No query starts once Cancel is seen (the window's version step), and
      // a row without a camera is not asked.
      DeviceEntry& entry = table.entries[row];
      if (!cancelled() && entry.inUse == 1) {
        const CameraTarget target = CameraTargetOf(table, row);
        camera.asked = true;
        camera.unverified = !target.answered;
        VersionQueryCalls calls;
        calls.ask = [&](const char* parameter, char* value, size_t capacity) {
          std::optional<ConnectionReport> report = query.exchange(target, parameter, value, capacity);
          if (!report) return;
          if (steps && steps->report) steps->report(*report);
          camera.reports.push_back(std::move(*report));
        };
        calls.mayAsk = [&] { return !cancelled() && (!query.mayAskCamera || query.mayAskCamera(row)); };
        if (query.renamed) calls.renamed = [&](const char* model) { query.renamed(row, model); };
        const bool found = QueryFirmwareVersion(entry, calls);
        camera.failed = !found;
        camera.reportedFailure = !found && CameraVersionFailureReported(entry.model);
      }
      if (steps && steps->afterQuery) steps->afterQuery(row);
      std::lock_guard<std::mutex> lock(mutex);
      camera.done = true;
      ++done;
      // The reports of every camera that is done, up to the first that is not.
      while (flushed < count && cameras[static_cast<size_t>(flushed)].done) {
        if (parallel && parallel->reportsInOrder)
          parallel->reportsInOrder(flushed, cameras[static_cast<size_t>(flushed)].reports);
        ++flushed;
      }
      changed.notify_all();
    }
  };

  if (steps || !parallel) {
    worker();
  } else {
    const int workers = std::clamp(parallel->jobs, 1, count);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workers));
    for (int i = 0; i < workers; ++i) threads.emplace_back(worker);
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (done < count) {
        if (changed.wait_for(lock, parallel->progressEvery, [&] { return done == count; })) break;
        if (parallel->progress)
          parallel->progress(
              done, count,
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

}  // namespace

VersionResult QueryVersionsInTurn(DeviceTable& table, int count, const VersionQuery& query, const RowSteps& steps) {
  return RunVersionQueries(table, count, query, &steps, nullptr);
}

VersionResult QueryVersionsInParallel(DeviceTable& table, int count, const VersionQuery& query,
                                      const ParallelQueries& run) {
  return RunVersionQueries(table, count, query, nullptr, &run);
}

}  // namespace camera
