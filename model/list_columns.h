// The device list's five columns.
#pragma once

#include <array>

#include "model/ui_text.h"

namespace model {

// The list's columns, left to right.
enum ListColumn : int {
  kColumnNumber,  // "No.": the row's number, "%03d"
  kColumnModel,
  kColumnAddress,
  kColumnMask,
  kColumnVersion,
  kListColumnCount
};

struct DeviceListColumn {
  int index;
  const char* title;
  int width;     // pixels
  bool centred;  // else left aligned
};

std::array<DeviceListColumn, kListColumnCount> DeviceListColumns(UiLanguageIndex language);

}  // namespace model
