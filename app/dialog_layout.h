// Where the resizable controls go for a client area of cx x cy pixels.
#pragma once

#include <array>

struct LayoutRect {
  int left, top, width, height;
};

// The list and the hint line stretch with the window.
LayoutRect DeviceListRect(int cx, int cy);
LayoutRect ClipboardHintRect(int cx, int cy);

// The right-hand controls follow the right edge: new left = cx - k, their
// top, width and height kept.
struct RightEdgeControl {
  int id;
  int k;
};
const std::array<RightEdgeControl, 9>& RightEdgeControls();

// The smallest window, frame and caption included.
constexpr int kMinTrackWidth = 846;
constexpr int kMinTrackHeight = 478;
