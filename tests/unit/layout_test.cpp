#include "app/dialog_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Left edges of the right-hand column, by control, for one client width.
using Lefts = std::map<int, int>;

struct LayoutCase {
  const char* name;
  int cx, cy;
  LayoutRect list;
  LayoutRect hint;
  Lefts lefts;
};

const Lefts kLeftsAt830 = {
    {IDC_SEARCH, 645},         {IDC_CANCEL_SEARCH, 728}, {IDC_PASSWORD_LABEL, 669},
    {IDC_ADMIN_PASSWORD, 668}, {IDC_IE_OPEN_GROUP, 644}, {IDC_OPEN_VIEWER, 669},
    {IDC_OPEN_SETTING, 669},   {IDC_STATUS_TEXT, 647},   {IDOK, 692},
};

const LayoutCase kLayoutCases[] = {
    {"minimum", 830, 440, {20, 29, 612, 392}, {20, 421, 613, 19}, kLeftsAt830},
    {"large",
     1600,
     1000,
     {20, 29, 1382, 952},
     {20, 981, 1383, 19},
     {{IDC_SEARCH, 1415},
      {IDC_CANCEL_SEARCH, 1498},
      {IDC_PASSWORD_LABEL, 1439},
      {IDC_ADMIN_PASSWORD, 1438},
      {IDC_IE_OPEN_GROUP, 1414},
      {IDC_OPEN_VIEWER, 1439},
      {IDC_OPEN_SETTING, 1439},
      {IDC_STATUS_TEXT, 1417},
      {IDOK, 1462}}},
    {"tall and narrow", 830, 1200, {20, 29, 612, 1152}, {20, 1181, 613, 19}, kLeftsAt830},
    {"wide and low",
     1920,
     440,
     {20, 29, 1702, 392},
     {20, 421, 1703, 19},
     {{IDC_SEARCH, 1735},
      {IDC_CANCEL_SEARCH, 1818},
      {IDC_PASSWORD_LABEL, 1759},
      {IDC_ADMIN_PASSWORD, 1758},
      {IDC_IE_OPEN_GROUP, 1734},
      {IDC_OPEN_VIEWER, 1759},
      {IDC_OPEN_SETTING, 1759},
      {IDC_STATUS_TEXT, 1737},
      {IDOK, 1782}}},
};

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, EveryMovedControlLandsWhereItBelongs) {
  const LayoutCase& c = GetParam();
  EXPECT_EQ(DeviceListRect(c.cx, c.cy), c.list);
  EXPECT_EQ(ClipboardHintRect(c.cx, c.cy), c.hint);

  // The margins the window keeps whatever its size.
  const LayoutRect list = DeviceListRect(c.cx, c.cy);
  EXPECT_EQ(c.cx - (list.left + list.width), 198);
  EXPECT_EQ(c.cy - (list.top + list.height), 19);
  const LayoutRect hint = ClipboardHintRect(c.cx, c.cy);
  EXPECT_EQ(hint.top + hint.height, c.cy);
  EXPECT_EQ(c.cx - (hint.left + hint.width), 197);

  ASSERT_EQ(kRightEdgeControls.size(), c.lefts.size());
  for (const RightEdgeControl& control : kRightEdgeControls) {
    SCOPED_TRACE(control.id);
    ASSERT_EQ(c.lefts.count(control.id), 1u);
    EXPECT_EQ(c.cx - control.k, c.lefts.at(control.id));
  }
}

INSTANTIATE_TEST_SUITE_P(ClientSizes, LayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(LayoutTableTest, RightHandColumnInItsOrderAndNoHiddenControl) {
  const int expected[] = {IDC_SEARCH,         IDC_CANCEL_SEARCH, IDC_PASSWORD_LABEL,
                          IDC_ADMIN_PASSWORD, IDC_IE_OPEN_GROUP, IDC_OPEN_VIEWER,
                          IDC_OPEN_SETTING,   IDC_STATUS_TEXT,   IDOK};
  ASSERT_EQ(std::size(expected), kRightEdgeControls.size());
  for (size_t i = 0; i < kRightEdgeControls.size(); ++i) EXPECT_EQ(kRightEdgeControls[i].id, expected[i]);

  for (int hidden : {IDC_BATCH_AUTO_FOCUS, IDC_STATUS_TEXT2, IDC_UPDATE_GROUP, IDC_UPDATE_PATH, IDC_UPDATE_FOLDER,
                     IDC_UPDATE_START, IDC_UPDATE_CANCEL, IDC_UPDATE_PROGRESS, IDC_DEVICE_LIST, IDC_CLIPBOARD_HINT})
    for (const RightEdgeControl& control : kRightEdgeControls) EXPECT_NE(control.id, hidden);
}

// The whole window, frame included, stays at least 846 x 478.
TEST(LayoutTableTest, MinimumClientSizeTakesTheFrameOff) {
  const struct {
    int frameWidth, frameHeight;
    ClientSize expected;
  } cases[] = {
      {0, 0, {830, 440}},    // no frame known: the default frame stands in
      {16, 38, {830, 440}},  // the frame the sizes were made for
      {2, 25, {844, 453}},   // a thin frame with a title bar
      {0, 30, {846, 448}},   // a title bar and no border
      {10, 0, {836, 478}},   // borders and no title bar
      {900, 500, {0, 0}},    // a frame larger than the limit leaves no minimum
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frameWidth << " x " << c.frameHeight);
    EXPECT_EQ(MinimumClientSize(c.frameWidth, c.frameHeight), c.expected);
  }
}

}  // namespace
