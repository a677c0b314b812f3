// Column sorting: the state step, the keys, the exchange sort of the table
// and the rewrite of the rows.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "devicelist/sort.h"
#include "model/cell_text.h"
#include "support/device_entries.h"

using namespace model;
using namespace devicelist;

namespace {

using test_support::Entry;
using test_support::Put;

// One recorded cell write. The defaulted comparison covers row, column and text, so whole vectors
// of writes can be compared in order.
struct Cell {
  int row;
  int column;
  std::string text;
  bool operator==(const Cell&) const = default;
};

// What a header click works on, as the dialog holds it.
struct ListState {
  // The states start as SortInactive, in which a header click sorts nothing; Load moves them on to
  // SortNone.
  DeviceTable devices{};
  int rowCount = 0;
  ColumnSortState sortModel = SortInactive;
  ColumnSortState sortAddress = SortInactive;
  ColumnSortState sortMask = SortInactive;
  ColumnSortState sortVersion = SortInactive;
};

// A list after a refresh: the entries in the table, the row count set and
// every sort state SortNone; the cells each click writes are recorded.
class ColumnSortTest : public ::testing::Test {
 protected:
  std::unique_ptr<ListState> state = std::make_unique<ListState>();
  std::vector<Cell> writes;

  // Entries beyond the new count keep what an earlier Load put there, and only rowCount keeps them
  // out of the list. The caller must not pass more than the table holds.
  void Load(const std::vector<DeviceEntry>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) state->devices.entries[i] = entries[i];
    state->rowCount = static_cast<int>(entries.size());
    // Each Load restarts the cycle, so the next click on any sortable column sorts forward.
    state->sortModel = state->sortAddress = state->sortMask = state->sortVersion = SortNone;
  }
  std::vector<std::string> Addresses() const {
    std::vector<std::string> out;
    for (int i = 0; i < state->rowCount; ++i) out.push_back(FieldText(state->devices.entries[i].ipAddress));
    return out;
  }
  // The tests read the new order and states from *state after a click, so the sort has to work on
  // these objects and not on copies. The callback captures this and is valid only while the
  // fixture lives.
  ListSort List() {
    return ListSort{state->devices,
                    state->rowCount,
                    state->sortModel,
                    state->sortAddress,
                    state->sortMask,
                    state->sortVersion,
                    [this](int row, int column, const std::string& text) {
                      writes.push_back({row, column, text});
                    }};
  }
  // Earlier writes are dropped first, so after several clicks the record holds those of the last
  // one alone. The sort states stay, which is what makes a second click reverse the order.
  void Click(int column) {
    writes.clear();
    OnColumnClick(List(), column);
  }
};

using Addrs = std::vector<std::string>;

// The return value says whether to sort, and the state is stepped in place. After the first click
// it alternates between forward and reverse and does not come back to SortNone. Unknown values are
// left as they are and sort nothing.
TEST(StepSortState, Steps) {
  const struct {
    ColumnSortState before;
    bool sorts;
    ColumnSortState after;
  } cases[] = {
      {SortInactive, false, SortInactive},
      {SortNone, true, SortForward},
      {SortForward, true, SortReverse},
      {SortReverse, true, SortForward},
      {static_cast<ColumnSortState>(7), false, static_cast<ColumnSortState>(7)},
      {static_cast<ColumnSortState>(-2), false, static_cast<ColumnSortState>(-2)},
  };
  for (const auto& c : cases) {
    ColumnSortState state = c.before;
    EXPECT_EQ(StepSortState(state), c.sorts) << c.before;
    EXPECT_EQ(state, c.after) << c.before;
  }
}

TEST(ReadAddressOctets, CharacterRules) {
  using Octets = std::array<std::uint8_t, 4>;
  const struct {
    const char* text;
    Octets octets;
  } cases[] = {
      {"192.168.0.10", {192, 168, 0, 10}},
      {"255.255.255.255", {255, 255, 255, 255}},
      {"0.0.0.0", {0, 0, 0, 0}},
      {" 10.1.2.3", {10, 1, 2, 3}},  // a leading space is skipped
      {"10. 2. 3.4", {10, 2, 3, 4}},
      {"0 5.1.1.1", {5, 1, 1, 1}},     // still 0: the space is skipped
      {"1 0.2.3.4", {1, 0, 2, 3}},     // a space after a digit ends the octet
      {"    1.2.3.4", {0, 1, 2, 3}},   // four spaces use up the first octet
      {"1234.5.6.7", {210, 0, 5, 6}},  // four digits: 1234 kept to 8 bits, the dot is an empty octet
      {"256.300.1.2", {0, 44, 1, 2}},  // 8-bit wrap
      {"1000", {232, 0, 0, 0}},
      {"10.1", {10, 1, 0, 0}},  // missing parts are 0
      {"", {0, 0, 0, 0}},
      {"a.b.c.d", {0, 0, 0, 0}},
      {"1a.2", {1, 0, 2, 0}},  // the letter ends the octet and is used up
      {"1-2-3-4", {1, 2, 3, 4}},
      {"::1", {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    DeviceEntry e = Entry("", c.text);
    EXPECT_EQ(ReadAddressOctets(e.ipAddress), c.octets) << '"' << c.text << '"';
  }
}

// Four octets of at most four characters make 16, exactly the size of the field, so even without a
// terminator the reader stays inside. Each group 1111 leaves 1111 - 4 * 256 = 87.
TEST(ReadAddressOctets, NeverReadsPastTheField) {
  DeviceEntry e = Entry("", "");
  std::memset(e.ipAddress, '1', sizeof e.ipAddress);  // no terminator at all
  const auto octets = ReadAddressOctets(e.ipAddress);
  EXPECT_EQ(octets, (std::array<std::uint8_t, 4>{87, 87, 87, 87}));  // 1111 mod 256
}

TEST(CompareDeviceEntries, Keys) {
  const struct {
    DeviceEntry a, b;
    SortKey key;
    int sign;
  } cases[] = {
      {Entry("TK-A", "1.1.1.1"), Entry("TK-B", "1.1.1.1"), SortKey::Model, -1},
      {Entry("TK-S10", "1.1.1.1"), Entry("TK-S10", "9.9.9.9"), SortKey::Model, 0},
      {Entry("TK", "1.1.1.1"), Entry("TK-S10", "1.1.1.1"), SortKey::Model, -1},
      {Entry("tk", "1.1.1.1"), Entry("TK", "1.1.1.1"), SortKey::Model, 1},
      {Entry("\xE6\xA9\x9F", "1.1.1.1"), Entry("TK", "1.1.1.1"), SortKey::Model, 1},  // unsigned bytes
      {Entry("", "1.1.1.1"), Entry("A", "1.1.1.1"), SortKey::Model, -1},
      {Entry("X", "192.168.0.9"), Entry("X", "192.168.0.10"), SortKey::Address, -1},
      {Entry("X", "10.0.0.1"), Entry("X", "9.255.255.255"), SortKey::Address, 1},
      {Entry("X", "192.168.0.10"), Entry("X", "192.168.000.010"), SortKey::Address, 0},
      {Entry("X", "1.1.1.1", 24), Entry("X", "1.1.1.1", 16), SortKey::Mask, -1},
      {Entry("X", "1.1.1.1", 0), Entry("X", "1.1.1.1", 32), SortKey::Mask, 1},
      {Entry("X", "1.1.1.1", 20), Entry("X", "1.1.1.1", 20), SortKey::Mask, 0},
      {Entry("X", "1.1.1.1", 24, "1.00"), Entry("X", "1.1.1.1", 24, "1.10"), SortKey::Version, -1},
      {Entry("TK-R353", "1.1.1.1", 24, "2.00", "1"), Entry("TK-R353", "1.1.1.1", 24, "2.00", "9"), SortKey::Version, 0},
      {Entry("X", "1.1.1.1", 24, "\xE6"), Entry("X", "1.1.1.1", 24, "9"), SortKey::Version, 1},
  };
  for (const auto& c : cases) {
    const int r = CompareDeviceEntries(c.a, c.b, c.key);
    // Only the sign of the result is fixed, so it is reduced to -1, 0 or 1 before the comparison.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.model << " " << c.a.ipAddress << " vs " << c.b.model << " "
                                         << c.b.ipAddress << " key " << static_cast<int>(c.key);
  }
}

// The state steps even when the list is empty. A single row is still rewritten in columns 1 to 4;
// column 0, the row number, stays untouched because it belongs to the position and not to the
// device.
TEST_F(ColumnSortTest, NoRowsOrOneRowMoveNothing) {
  Load({});
  Click(1);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(state->sortModel, SortForward);

  Load({Entry("TK-S10", "10.0.0.1", 16, "1.00")});
  Click(2);
  const std::vector<Cell> expected = {{0, 1, "TK-S10"}, {0, 2, "10.0.0.1"}, {0, 3, "255.255.0.0"}, {0, 4, "1.00"}};
  EXPECT_EQ(writes, expected);
}

TEST_F(ColumnSortTest, AddressesSortByNumberBothWays) {
  Load({Entry("A", "192.168.0.10"), Entry("B", "192.168.0.9"), Entry("C", "10.0.0.200"), Entry("D", "192.168.1.1")});
  Click(2);
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.200", "192.168.0.9", "192.168.0.10", "192.168.1.1"}));
  Click(2);
  EXPECT_EQ(Addresses(), (Addrs{"192.168.1.1", "192.168.0.10", "192.168.0.9", "10.0.0.200"}));
  Click(2);
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.200", "192.168.0.9", "192.168.0.10", "192.168.1.1"}));
}

// Rows that compare equal must not be exchanged in either direction. Reverse is therefore not the
// forward list read backwards: the TK-S10 rows stay 1, 3, 5 and do not become 5, 3, 1. Each click
// starts from the order the last one left.
TEST_F(ColumnSortTest, EqualModelsKeepTheirOrderBothWays) {
  Load({Entry("TK-S10", "1.0.0.1"), Entry("TK-A", "2.0.0.1"), Entry("TK-S10", "3.0.0.1"), Entry("TK-Z", "4.0.0.1"),
        Entry("TK-S10", "5.0.0.1")});
  Click(1);
  EXPECT_EQ(Addresses(), (Addrs{"2.0.0.1", "1.0.0.1", "3.0.0.1", "5.0.0.1", "4.0.0.1"}));
  Click(1);
  EXPECT_EQ(Addresses(), (Addrs{"4.0.0.1", "1.0.0.1", "3.0.0.1", "5.0.0.1", "2.0.0.1"}));
}

// Forward for this column means from the narrowest network to the widest, 32, 24, 16, 8, 0,
// because a longer prefix compares as smaller.
TEST_F(ColumnSortTest, MaskLongestPrefixFirstThenShortest) {
  Load({Entry("A", "1.0.0.1", 16), Entry("B", "2.0.0.1", 24), Entry("C", "3.0.0.1", 8), Entry("D", "4.0.0.1", 32),
        Entry("E", "5.0.0.1", 0)});
  Click(3);
  EXPECT_EQ(Addresses(), (Addrs{"4.0.0.1", "2.0.0.1", "1.0.0.1", "3.0.0.1", "5.0.0.1"}));
  Click(3);
  EXPECT_EQ(Addresses(), (Addrs{"5.0.0.1", "3.0.0.1", "1.0.0.1", "2.0.0.1", "4.0.0.1"}));
}

// The two rows with 2.00 tie and keep their order, although their second parts, 0.01 and 0.00,
// would swap them. An empty version sorts before any text.
TEST_F(ColumnSortTest, VersionByPartZeroOnly) {
  Load({Entry("TK-R353", "1.0.0.1", 24, "2.00", "0.01", "", ""),
        Entry("TK-R353", "2.0.0.1", 24, "1.00", "9.99", "9", "9"),
        Entry("TK-R353", "3.0.0.1", 24, "2.00", "0.00", "", ""), Entry("TK-S10", "4.0.0.1", 24, "")});
  Click(4);
  EXPECT_EQ(Addresses(), (Addrs{"4.0.0.1", "2.0.0.1", "1.0.0.1", "3.0.0.1"}));
  // The rows show the reordered entries, four parts for the R35 family.
  EXPECT_EQ(writes[4 + 3], (Cell{1, 4, "1.00/ 9.99/ 9/ 9"}));
}

TEST_F(ColumnSortTest, WholeRecordsMoveTogether) {
  Load({Entry("TK-B", "2.2.2.2", 16, "v2", "x", "y", "z"), Entry("TK-A", "1.1.1.1", 24, "v1")});
  // The copies must be taken before the click, which overwrites both places in the table.
  const DeviceEntry b = state->devices.entries[0];
  const DeviceEntry a = state->devices.entries[1];
  Click(1);
  // Comparing all bytes catches a field left behind in the exchange, also one that no column
  // shows.
  EXPECT_EQ(std::memcmp(&state->devices.entries[0], &a, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&state->devices.entries[1], &b, sizeof b), 0);
}

// A click on one column leaves the states of the others alone. Model was already forward before
// the address sort, so its second click goes to reverse even though the rows had been reordered in
// between.
TEST_F(ColumnSortTest, StatesAreIndependent) {
  Load({Entry("TK-B", "10.0.0.1"), Entry("TK-A", "10.0.0.3"), Entry("TK-C", "10.0.0.2")});
  Click(1);  // Model forward
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.3", "10.0.0.1", "10.0.0.2"}));
  Click(2);  // IP Address forward
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  Click(1);  // Model again: reversed
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.2", "10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(state->sortModel, SortReverse);
  EXPECT_EQ(state->sortAddress, SortForward);
  EXPECT_EQ(state->sortMask, SortNone);
  EXPECT_EQ(state->sortVersion, SortNone);
}

TEST_F(ColumnSortTest, InactiveStatesAndOtherColumnsSortNothingButRewrite) {
  const std::vector<DeviceEntry> entries = {Entry("TK-B", "10.0.0.2", 24, "1"), Entry("TK-A", "10.0.0.1", 20, "2")};
  // Columns 0, 5 and -1 have no sort state at all, yet a click there rewrites the rows like any
  // other.
  for (int column : {0, 1, 2, 3, 4, 5, -1}) {
    // Load sets the states to SortNone, so they have to be made inactive again after it in each
    // pass.
    Load(entries);
    state->sortModel = state->sortAddress = state->sortMask = state->sortVersion = SortInactive;
    Click(column);
    EXPECT_EQ(Addresses(), (Addrs{"10.0.0.2", "10.0.0.1"})) << column;
    const std::vector<Cell> expected = {{0, 1, "TK-B"}, {0, 2, "10.0.0.2"}, {0, 3, "255.255.255.0"}, {0, 4, "1"},
                                        {1, 1, "TK-A"}, {1, 2, "10.0.0.1"}, {1, 3, "255.255.240.0"}, {1, 4, "2"}};
    EXPECT_EQ(writes, expected) << column;
    EXPECT_EQ(state->sortModel, SortInactive);
  }
  // Column 0 with active states: still nothing moves, states unchanged.
  Load(entries);
  Click(0);
  EXPECT_EQ(Addresses(), (Addrs{"10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(writes.size(), 8u);
  EXPECT_EQ(state->sortModel, SortNone);
}

TEST_F(ColumnSortTest, OnlyTheRowsCountedAreSortedAndWritten) {
  Load({Entry("TK-C", "3.0.0.1"), Entry("TK-B", "2.0.0.1"), Entry("TK-A", "1.0.0.1")});
  // Lowered after loading, this leaves TK-A in the table but outside the list. It would sort to
  // the top if the sort went by the table's contents and not by the count.
  state->rowCount = 2;
  Click(1);
  EXPECT_EQ(FieldText(state->devices.entries[0].model), "TK-B");
  EXPECT_EQ(FieldText(state->devices.entries[1].model), "TK-C");
  EXPECT_EQ(FieldText(state->devices.entries[2].model), "TK-A");
  EXPECT_EQ(writes.size(), 8u);
  for (const auto& w : writes) EXPECT_LT(w.row, 2);
}

TEST_F(ColumnSortTest, FullTableReverses) {
  std::vector<DeviceEntry> entries;
  for (int i = 0; i < kMaxDevices; ++i)
    entries.push_back(Entry("M", "10.0." + std::to_string(i / 100) + "." + std::to_string(i)));
  Load(entries);
  Click(2);
  Click(2);
  const Addrs shown = Addresses();
  EXPECT_EQ(shown.front(), "10.0.2.254");
  EXPECT_EQ(shown.back(), "10.0.0.0");
  // Counts the second click alone: four cells for each of 255 rows, 1020 writes.
  EXPECT_EQ(writes.size(), 4u * kMaxDevices);
}

}  // namespace
