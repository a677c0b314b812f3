#include "camera/batch_auto_focus.h"

#include <cstring>

namespace camera {

void RunBatchAutoFocus(MainDialogState& dlg, const BatchAutoFocusCalls& calls) {
  char value[1024];
  std::memset(value, 0, sizeof value);  // once for the whole click
  int row = calls.nextSelectedRow(-1);
  for (;;) {
    // The data update runs once more than there are selected rows.
    calls.updateData();
    if (row == -1) break;
    calls.exchange(dlg, row, "camera.focus=op_auto", value, sizeof value);
    row = calls.nextSelectedRow(row);
  }
}

}  // namespace camera
