// Where the resizable controls of the main dialog go for a client area of
// cx x cy pixels, and the smallest client area the window allows.  Plain
// arithmetic in unscaled pixels, so that it can be checked without a window.
#pragma once

#include <algorithm>
#include <array>


// Dialog units to pixels with the fixed base units behind the layout's pixel
// numbers (6 x 13), rounded to the nearest pixel.
constexpr int DluToPixelsX(int dlu) { return (dlu * 6 + 2) / 4; }
constexpr int DluToPixelsY(int dlu) { return (dlu * 13 + 4) / 8; }

struct LayoutRect {
  int left, top, width, height;
  constexpr bool operator==(const LayoutRect&) const = default;
};

// The list and the hint line under it stretch with the window: the list's
// right edge stays 198 pixels and its bottom edge 19 pixels from the client
// area's edges, and the hint line fills the last 19 pixels.
constexpr LayoutRect DeviceListRect(int cx, int cy) { return {20, 29, cx - 218, cy - 48}; }
constexpr LayoutRect ClipboardHintRect(int cx, int cy) { return {20, cy - 19, cx - 217, 19}; }

// The right-hand column follows the right edge: each control's new left is
// cx - k, its top, width and height stay as they are.  In this order.
enum class RightColumn { Search, Cancel, PasswordLabel, Password, OpenGroup, OpenViewer, OpenSetting, Status, Close };
struct RightEdgeControl {
  RightColumn control;
  int k;
};
inline constexpr std::array<RightEdgeControl, 9> kRightEdgeControls{{
    {RightColumn::Search, 185},
    {RightColumn::Cancel, 102},
    {RightColumn::PasswordLabel, 161},
    {RightColumn::Password, 162},  // one pixel more than its label
    {RightColumn::OpenGroup, 186},
    {RightColumn::OpenViewer, 161},
    {RightColumn::OpenSetting, 161},
    {RightColumn::Status, 183},
    {RightColumn::Close, 138},
}};

// The smallest window, frame and caption included.
constexpr int kMinTrackWidth = 846;
constexpr int kMinTrackHeight = 478;

// Frame and caption of the platform the sizes were made for; used while
// the window system reports no frame (offscreen, or not yet decorated).
constexpr int kDefaultFrameWidth = 16;
constexpr int kDefaultFrameHeight = 38;

struct ClientSize {
  int width, height;
  constexpr bool operator==(const ClientSize&) const = default;
};

// The client minimum that keeps the whole window at least 846 x 478, given
// the frame's total width (left + right) and height (caption + bottom).
constexpr ClientSize MinimumClientSize(int frameWidth, int frameHeight) {
  if (frameWidth <= 0 && frameHeight <= 0) {
    frameWidth = kDefaultFrameWidth;
    frameHeight = kDefaultFrameHeight;
  }
  return {std::max(0, kMinTrackWidth - std::max(0, frameWidth)),
          std::max(0, kMinTrackHeight - std::max(0, frameHeight))};
}
