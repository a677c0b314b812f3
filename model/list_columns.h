// The device list's five columns.
#pragma once

#include <array>

#include "model/ui_text.h"

struct DeviceListColumn {
  int index;
  const char* title;
  int width;     // pixels
  bool centred;  // else left aligned
};

std::array<DeviceListColumn, 5> DeviceListColumns(UiLanguageIndex language);
