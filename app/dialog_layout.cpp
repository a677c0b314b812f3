/*
 * Computes two rectangles from the client size and serves a table of right-edge offsets.
 */
#include "app/dialog_layout.h"

#include "app/resource.h"

LayoutRect DeviceListRect(int cx, int cy) { return {20, 29, cx - 218, cy - 48}; }

// Starts where the list ends: 29 + (cy - 48) = cy - 19.
LayoutRect ClipboardHintRect(int cx, int cy) { return {20, cy - 19, cx - 217, 19}; }

const std::array<RightEdgeControl, 9>& RightEdgeControls() {
  // Built once, on the first call; callers share it by reference.
  static const std::array<RightEdgeControl, 9> controls{{
      {IDC_SEARCH, 185},
      {IDC_CANCEL_SEARCH, 102},
      {IDC_PASSWORD_LABEL, 161},
      {IDC_ADMIN_PASSWORD, 162},  // one pixel more than its label
      {IDC_IE_OPEN_GROUP, 186},
      {IDC_OPEN_VIEWER, 161},
      {IDC_OPEN_SETTING, 161},
      {IDC_STATUS_TEXT, 183},
      {IDOK, 138},
  }};
  return controls;
}
