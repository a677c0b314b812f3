/*
 * Turns a header click into a new order of the device table and then rewrites the rows from it.
 * OnColumnClick picks the column, StepSortState moves that column's state, and SortDeviceEntries
 * reads the new state as its direction, so the step must come first. Table and states are
 * references inside ListSort, so a const ListSort still changes the caller's data.
 */
#include "devicelist/sort.h"

#include <algorithm>
#include <utility>

#include "model/cell_text.h"
#include "model/list_columns.h"

namespace devicelist {

using namespace model;

namespace {

// Byte-wise comparison as unsigned bytes up to the terminating NUL (or the
// end of the field).
template <std::size_t N>
int CompareText(const char (&a)[N], const char (&b)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could sort before ASCII.
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

int ClampedRowCount(const ListSort& list) { return std::clamp(list.rowCount, 0, kMaxDevices); }

void StepAndSort(const ListSort& list, ColumnSortState& state, SortKey key) {
  if (!StepSortState(state)) return;
  SortDeviceEntries(list.table, ClampedRowCount(list), key, state);
}

}  // namespace

std::array<std::uint8_t, 4> ReadAddressOctets(const char (&ipAddress)[16]) {
  std::array<std::uint8_t, 4> octets{};
  std::size_t pos = 0;
  for (std::uint8_t& octet : octets) {
    std::uint8_t value = 0;
    // Four octets of at most four characters never read past the field.
    for (int read = 0; read < 4 && pos < sizeof ipAddress; ++read) {
      const char c = ipAddress[pos++];
      if (c >= '0' && c <= '9') {
        // The cast wraps modulo 256, so "256" reads as 0.
        value = static_cast<std::uint8_t>(value * 10 + (c - '0'));
      } else if (c == ' ' && value == 0) {
        continue;
      } else {
        break;
      }
    }
    octet = value;
  }
  return octets;
}

int CompareDeviceEntries(const DeviceEntry& a, const DeviceEntry& b, SortKey key) {
  switch (key) {
    case SortKey::Model:
      return CompareText(a.model, b.model);
    case SortKey::Address: {
      const auto oa = ReadAddressOctets(a.ipAddress);
      const auto ob = ReadAddressOctets(b.ipAddress);
      for (int i = 0; i < 4; ++i)
        if (oa[i] != ob[i]) return oa[i] < ob[i] ? -1 : 1;
      return 0;
    }
    case SortKey::Mask:
      // The longest prefix first.
      if (a.prefixLength == b.prefixLength) return 0;
      return a.prefixLength > b.prefixLength ? -1 : 1;
    case SortKey::Version:
      // Only part 0 counts; entries that differ in other parts alone compare as equal.
      return CompareText(a.versionParts[0], b.versionParts[0]);
  }
  return 0;
}

void SortDeviceEntries(DeviceTable& table, int count, SortKey key, ColumnSortState order) {
  if (order != SortForward && order != SortReverse) return;
  count = std::clamp(count, 0, kMaxDevices);
  // Each pass carries at least one more entry to its final place at the end, so count - 1 passes
  // are enough. A count of 0 or 1 runs none.
  for (int pass = 0; pass < count - 1; ++pass) {
    for (int j = 0; j < count - 1; ++j) {
      const int c = CompareDeviceEntries(table.entries[j], table.entries[j + 1], key);
      // Both tests are strict, so entries with equal keys keep their relative order in either
      // direction.
      if ((order == SortForward && c > 0) || (order == SortReverse && c < 0))
        std::swap(table.entries[j], table.entries[j + 1]);
    }
  }
}

// From SortNone, three clicks give forward, reverse, forward; SortNone never returns here.
bool StepSortState(ColumnSortState& state) {
  switch (state) {
    case SortNone:
    case SortReverse:
      state = SortForward;
      return true;
    case SortForward:
      state = SortReverse;
      return true;
    default:
      return false;
  }
}

// The other columns' states stay as they are, so each column resumes from its own last direction.
void SortByModel(const ListSort& list) { StepAndSort(list, list.sortModel, SortKey::Model); }
void SortByAddress(const ListSort& list) { StepAndSort(list, list.sortAddress, SortKey::Address); }
void SortByMask(const ListSort& list) { StepAndSort(list, list.sortMask, SortKey::Mask); }
void SortByVersion(const ListSort& list) { StepAndSort(list, list.sortVersion, SortKey::Version); }

void RewriteDeviceRows(const ListSort& list) {
  // Calling an empty std::function would throw.
  if (!list.setCell) return;
  const int count = ClampedRowCount(list);
  for (int row = 0; row < count; ++row) {
    const DeviceEntry& entry = list.table.entries[row];
    list.setCell(row, kColumnModel, FieldText(entry.model));
    list.setCell(row, kColumnAddress, FieldText(entry.ipAddress));
    list.setCell(row, kColumnMask, SubnetMaskText(entry.prefixLength));
    list.setCell(row, kColumnVersion, VersionCellText(entry));
  }
}

void OnColumnClick(const ListSort& list, int column) {
  switch (column) {
    case kColumnModel:
      SortByModel(list);
      break;
    case kColumnAddress:
      SortByAddress(list);
      break;
    case kColumnMask:
      SortByMask(list);
      break;
    case kColumnVersion:
      SortByVersion(list);
      break;
    default:
      break;
  }
  RewriteDeviceRows(list);
}

}  // namespace devicelist
