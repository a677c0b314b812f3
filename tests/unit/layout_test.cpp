#include "app/dialog_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

// Left edges of the right-hand column, by control, for one client width.
using Lefts = std::map<RightColumn, int>;

struct LayoutCase {
  const char* name;
  int cx, cy;
  LayoutRect list;
  LayoutRect hint;
  Lefts lefts;
};

const Lefts kLeftsAt830 = {
    {RightColumn::Search, 645},         {RightColumn::Cancel, 728}, {RightColumn::PasswordLabel, 669},
    {RightColumn::Password, 668}, {RightColumn::OpenGroup, 644}, {RightColumn::OpenViewer, 669},
    {RightColumn::OpenSetting, 669},   {RightColumn::Status, 647},   {RightColumn::Close, 692},
};

const LayoutCase kLayoutCases[] = {
    {"minimum", 830, 440, {20, 29, 612, 392}, {20, 421, 613, 19}, kLeftsAt830},
    {"large",
     1600,
     1000,
     {20, 29, 1382, 952},
     {20, 981, 1383, 19},
     {{RightColumn::Search, 1415},
      {RightColumn::Cancel, 1498},
      {RightColumn::PasswordLabel, 1439},
      {RightColumn::Password, 1438},
      {RightColumn::OpenGroup, 1414},
      {RightColumn::OpenViewer, 1439},
      {RightColumn::OpenSetting, 1439},
      {RightColumn::Status, 1417},
      {RightColumn::Close, 1462}}},
    {"tall and narrow", 830, 1200, {20, 29, 612, 1152}, {20, 1181, 613, 19}, kLeftsAt830},
    {"wide and low",
     1920,
     440,
     {20, 29, 1702, 392},
     {20, 421, 1703, 19},
     {{RightColumn::Search, 1735},
      {RightColumn::Cancel, 1818},
      {RightColumn::PasswordLabel, 1759},
      {RightColumn::Password, 1758},
      {RightColumn::OpenGroup, 1734},
      {RightColumn::OpenViewer, 1759},
      {RightColumn::OpenSetting, 1759},
      {RightColumn::Status, 1737},
      {RightColumn::Close, 1782}}},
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
    SCOPED_TRACE(static_cast<int>(control.control));
    ASSERT_EQ(c.lefts.count(control.control), 1u);
    EXPECT_EQ(c.cx - control.k, c.lefts.at(control.control));
  }
}

INSTANTIATE_TEST_SUITE_P(ClientSizes, LayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The right-hand column moves in the window's order (the hidden controls
// and the list's row are not in it: the column's type cannot name them).
TEST(LayoutTableTest, RightHandColumnInItsOrder) {
  const RightColumn expected[] = {RightColumn::Search,    RightColumn::Cancel,     RightColumn::PasswordLabel,
                                  RightColumn::Password,  RightColumn::OpenGroup,  RightColumn::OpenViewer,
                                  RightColumn::OpenSetting, RightColumn::Status, RightColumn::Close};
  ASSERT_EQ(std::size(expected), kRightEdgeControls.size());
  for (size_t i = 0; i < kRightEdgeControls.size(); ++i) EXPECT_EQ(kRightEdgeControls[i].control, expected[i]);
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
