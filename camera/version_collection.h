// The firmware versions of the cameras found, asked of several cameras at
// once (norva-discover's --jobs).  Each camera's own exchanges go one after
// another, in the window's order; the cameras are taken in list order by a
// number of workers, and their reports come out in list order.  With one job
// it asks them one by one, in list order, as the window's refresh does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera_exchange.h"
#include "camera/connection_report.h"
#include "model/device_table.h"

namespace camera {

struct VersionRun {
  int jobs = 16;
  CameraExchange exchange;
  // Looked at before each camera and each exchange (Ctrl+C, Cancel): true
  // starts no further one.
  std::function<bool()> cancelled;
  // The window's way: the rows one by one on the calling thread, each
  // between its two steps (its cells before the query, its Version cell
  // after it), with no worker and no progress.
  bool onCallingThread = false;
  std::function<void(int row)> beforeQuery;
  std::function<void(int row)> afterQuery;
  // Hears of a camera renamed by its mode (the entry holds the new name).
  std::function<void(int row, const char* model)> renamed;
  // Hears of a failed connection at once, on the thread that asked.
  std::function<void(const ConnectionReport&)> report;
  // Hears of each camera's failed connections once that camera and every
  // one before it in the list are done: the reports come out in list order.
  std::function<void(int row, const std::vector<ConnectionReport>& reports)> reportsInOrder;
  // Called on the calling thread every `progressEvery` while the workers run.
  std::function<void(int done, int total, std::chrono::milliseconds elapsed)> progress;
  std::chrono::milliseconds progressEvery{250};
};

struct VersionResult {
  bool failed = false;  // a failure the status line shows (the window's rule)
  int asked = 0;        // cameras whose query started
  int failures = 0;     // queries without a version in part 0 (every model)
  int unverified = 0;   // cameras never connected to: the reply named another address
  std::chrono::milliseconds elapsed{0};
};

// Runs the firmware version query (QueryFirmwareVersion) for entries 0 to
// count - 1 of `table` that are in use, each worker writing only the entry
// it took.
VersionResult RunVersionQueries(model::DeviceTable& table, int count, const VersionRun& run);

}  // namespace camera
