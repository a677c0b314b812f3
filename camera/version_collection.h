// The firmware versions of the cameras found: one by one in list order, as
// the window's refresh asks them, or of several cameras at once
// (norva-discover's --jobs).  Each camera's own exchanges go one after
// another, in the window's order.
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

// What each camera's query is made with: the exchange, the cancel test
// (looked at before each camera and each exchange: true starts no further
// one), who hears of a camera renamed by its mode (the entry holds the new
// name), and, when set, the test looked at before each further exchange of
// one camera: false starts none for that camera (norva-discover asks a
// camera that refused the password nothing more).
struct VersionQuery {
  CameraExchange exchange;
  std::function<bool()> cancelled;
  std::function<void(int row, const char* model)> renamed;
  std::function<bool(int row)> mayAskCamera;
};

// The window's way: the rows one by one on the calling thread, each between
// its two steps (its cells before the query, its Version cell after it); a
// failed connection is heard at once.
struct RowSteps {
  std::function<void(int row)> beforeQuery;
  std::function<void(int row)> afterQuery;
  std::function<void(const ConnectionReport&)> report;
};

// norva-discover's way: `jobs` workers take the cameras in list order.  Each
// camera's failed connections are heard once that camera and every one
// before it in the list are done, so that they come out in list order, and
// the progress every `progressEvery` on the calling thread.
struct ParallelQueries {
  int jobs = 16;
  std::function<void(int row, const std::vector<ConnectionReport>& reports)> reportsInOrder;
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

// The firmware version query (QueryFirmwareVersion) of entries 0 to
// count - 1 of `table` that are in use, each worker writing only the entry
// it took: in turn on the calling thread, or in parallel.
VersionResult QueryVersionsInTurn(model::DeviceTable& table, int count, const VersionQuery& query,
                                  const RowSteps& steps);
VersionResult QueryVersionsInParallel(model::DeviceTable& table, int count, const VersionQuery& query,
                                      const ParallelQueries& run);

}  // namespace camera
