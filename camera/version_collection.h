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
#include "model/device_table.h"

namespace camera {

using namespace model;

// One exchange with a camera: its target, the parameter, the value buffer
// and its capacity; a failed connection's report is appended to `reports`.
using CameraExchangeCall = std::function<void(const CameraTarget& target, const char* parameter, char* value,
                                              size_t capacity, std::vector<std::string>& reports)>;

struct VersionRun {
  int jobs = 16;
  CameraExchangeCall exchange;
  // Looked at before each camera and each exchange (Ctrl+C, Cancel): true
  // starts no further one.
  std::function<bool()> cancelled;
  // In place of QueryFirmwareVersion with `exchange`: the whole query of one
  // row; true when part 0 came back.  A row it leaves unasked (no camera)
  // answers true.
  std::function<bool(int row)> query;
  // The window's way: the rows one by one on the calling thread, each
  // between its two steps (its cells before the query, its Version cell
  // after it), with no worker and no progress.
  bool onCallingThread = false;
  std::function<void(int row)> beforeQuery;
  std::function<void(int row)> afterQuery;
  // Hears of each camera's reports once that camera and every one before it
  // in the list are done: the reports come out in list order.
  std::function<void(int row, const std::vector<std::string>& reports)> reportsInOrder;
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
// count - 1 of `table`, each worker writing only the entry it took.
VersionResult RunVersionQueries(DeviceTable& table, int count, const VersionRun& run);

}  // namespace camera
