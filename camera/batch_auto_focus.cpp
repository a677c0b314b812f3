#include "camera/batch_auto_focus.h"

#include <cstring>

namespace camera {

void RunBatchAutoFocus(const model::DeviceTable& table, const BatchAutoFocusCalls& calls) {
  char value[1024];
  std::memset(value, 0, sizeof value);  // once for the whole click
  int row = calls.nextSelectedRow(-1);
  for (;;) {
    // The data update runs once more than there are selected rows.
    calls.updateData();
    if (row == -1) break;
    const std::optional<ConnectionReport> report =
        calls.exchange(CameraTargetOf(table, row), "camera.focus=op_auto", value, sizeof value);
    if (report && calls.report) calls.report(*report);
    row = calls.nextSelectedRow(row);
  }
}

}  // namespace camera
