// The Batch auto focus command: every selected row's camera is told to focus
// automatically with one exchange; the answers are not looked at.
#pragma once

#include <functional>

#include "camera/camera_exchange.h"
#include "model/device_table.h"

namespace camera {

struct BatchAutoFocusCalls {
  // The first selected row after `start` (-1: from the top); -1 when none.
  std::function<int(int start)> nextSelectedRow;
  // Refreshes the data from the controls (the radio choice).
  std::function<void()> updateData;
  CameraExchange exchange;
  // Shows a failed connection's report before the next camera is told.
  std::function<void(const ConnectionReport&)> report;
};

// Row r is the camera of entry r of `table`.
void RunBatchAutoFocus(const model::DeviceTable& table, const BatchAutoFocusCalls& calls);

}  // namespace camera
