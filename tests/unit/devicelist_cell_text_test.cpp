// The Subnet Mask and Version cell texts of a device row.
#include <gtest/gtest.h>

#include <climits>

#include "model/cell_text.h"
#include "support/device_entries.h"

using namespace model;

namespace {

using test_support::Entry;

// Prefixes outside 0 to 32 are clamped: -1 reads as 0 and 33 as 32. A prefix of 20 fills two
// octets and sets the top four bits of the third, 128 + 64 + 32 + 16 = 240.
TEST(SubnetMaskText, PrefixLengths) {
  const struct {
    int prefix;
    const char* mask;
  } cases[] = {
      {24, "255.255.255.0"}, {20, "255.255.240.0"},   {0, "0.0.0.0"},          {32, "255.255.255.255"},
      {1, "128.0.0.0"},      {31, "255.255.255.254"}, {8, "255.0.0.0"},        {16, "255.255.0.0"},
      {-1, "0.0.0.0"},       {INT_MIN, "0.0.0.0"},    {33, "255.255.255.255"}, {INT_MAX, "255.255.255.255"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubnetMaskText(c.prefix), c.mask) << c.prefix;
}

// The family name may stand anywhere in the model, as XTK-R35Y shows, but TK-R3 is too short to
// match. Four empty parts give an empty cell, while a single filled part brings in all three
// separators.
TEST(VersionCellText, FourPartsForTheR35FamilyPartZeroForOthers) {
  const struct {
    DeviceEntry entry;
    const char* cell;
  } cases[] = {
      {Entry("TK-R353", "1.1.1.1", 24, "1.00", "2.00", "3.00", "4.00"), "1.00/ 2.00/ 3.00/ 4.00"},
      {Entry("TK-R353", "1.1.1.1", 24, "", "", "", ""), ""},
      {Entry("TK-R353", "1.1.1.1", 24, "1.00", "", "", ""), "1.00/ / / "},
      {Entry("TK-R353", "1.1.1.1", 24, "", "", "", "x"), "/ / / x"},
      {Entry("XTK-R35Y", "1.1.1.1", 24, "a", "b", "c", "d"), "a/ b/ c/ d"},
      {Entry("TK-S10", "1.1.1.1", 24, "1.00", "2.00", "3.00", "4.00"), "1.00"},
      {Entry("TK-R3", "1.1.1.1", 24, "1.00", "2.00"), "1.00"},
      {Entry("tk-r353", "1.1.1.1", 24, "1.00", "2.00"), "1.00"},  // the test is case-sensitive
      {Entry("TK-S10", "1.1.1.1", 24), ""},
      {Entry("TK-R353", "1.1.1.1", 24, "123456789012345", "123456789012345", "123456789012345", "123456789012345"),
       "123456789012345/ 123456789012345/ 123456789012345/ 123456789012345"},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionCellText(c.entry), c.cell) << c.entry.model;
}

// With no NUL in any part, a reader without a length limit would run on into the next part. The
// expected text is 4 * 16 characters plus three two-character separators, 70 in all.
TEST(VersionCellText, UnterminatedFieldsStopAtTheirEnd) {
  DeviceEntry e = Entry("TK-R353", "1.1.1.1");
  for (auto& part : e.versionParts) std::memset(part, 'v', sizeof part);
  const std::string sixteen(16, 'v');
  EXPECT_EQ(VersionCellText(e), sixteen + "/ " + sixteen + "/ " + sixteen + "/ " + sixteen);
}

}  // namespace
