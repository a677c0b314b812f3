// The Batch auto focus command: every selected row's camera is told to focus
// automatically with one exchange; the answers are not looked at.
#pragma once

#include <functional>

#include "camera/firmware_version.h"
#include "model/dialog_state.h"

namespace camera {

using namespace model;

struct BatchAutoFocusCalls {
  // The first selected row after `start` (-1: from the top); -1 when none.
  std::function<int(int start)> nextSelectedRow;
  // Refreshes the dialog's data from its controls.
  std::function<void()> updateData;
  CameraExchange exchange;
};

void RunBatchAutoFocus(MainDialogState& dlg, const BatchAutoFocusCalls& calls);

}  // namespace camera
