// Column sorting of the device list.  A header click steps that column's
// sort state and reorders the device table entries themselves; then every
// row's cells 1 to 4 are rewritten from the table, so row r keeps showing
// entry r and column 0 keeps counting the rows from the top.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "model/device_table.h"

namespace devicelist {

enum class SortKey { Model, Address, Mask, Version };

// The four octets of an address text as the sort reads them: each octet
// reads at most four characters; a digit makes the value ten times itself
// plus the digit, kept to 8 bits; a space is skipped while the value is
// still 0; any other character (dot, NUL, a later space, anything) ends the
// octet and is used up.  Missing parts read as 0.
std::array<std::uint8_t, 4> ReadAddressOctets(const char (&ipAddress)[16]);

// Negative when `a` comes first in the forward order of `key`, positive
// when `b` does, 0 when the keys are equal.
int CompareDeviceEntries(const model::DeviceEntry& a, const model::DeviceEntry& b, SortKey key);

// Exchange sort of entries 0 to count - 1: count - 1 full passes over the
// neighbouring pairs; with SortForward a pair is swapped when the first
// comes later, with SortReverse when it comes earlier; equal keys are never
// swapped.  Any other order sorts nothing.
void SortDeviceEntries(model::DeviceTable& table, int count, SortKey key, model::ColumnSortState order);

// The state step of a header click: SortNone and SortReverse become
// SortForward, SortForward becomes SortReverse; returns false (and leaves
// the state) for SortInactive or any other value, which sorts nothing.
bool StepSortState(model::ColumnSortState& state);

// What a header click works on: the table, the number of rows, the four
// sort states and the writer of the list's cells that rewrites the rows.
struct ListSort {
  model::DeviceTable& table;
  int rowCount;
  model::ColumnSortState& sortModel;
  model::ColumnSortState& sortAddress;
  model::ColumnSortState& sortMask;
  model::ColumnSortState& sortVersion;
  std::function<void(int row, int column, const std::string& text)> setCell;
};

// Each steps its own column's state and, when the step allows, sorts
// entries 0 to rowCount - 1 of the table.
void SortByModel(const ListSort& list);
void SortByAddress(const ListSort& list);
void SortByMask(const ListSort& list);
void SortByVersion(const ListSort& list);

// Writes columns 1 to 4 of rows 0 to rowCount - 1 from the table through
// setCell, every cell whether or not it changed.
void RewriteDeviceRows(const ListSort& list);

// A click on the header of `column`: Model, IP Address, Subnet Mask and
// Version sort; any other column sorts nothing.  The rows are rewritten in
// every case.
void OnColumnClick(const ListSort& list, int column);

}  // namespace devicelist
