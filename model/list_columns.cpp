#include "model/list_columns.h"

std::array<DeviceListColumn, 5> DeviceListColumns(UiLanguageIndex language) {
  return {{
      {0, UiText(TXT_COL_NO, language), 40, true},
      {1, UiText(TXT_COL_MODEL, language), 100, true},
      {2, UiText(TXT_COL_IP_ADDRESS, language), 100, true},
      {3, UiText(TXT_COL_SUBNET_MASK, language), 100, true},
      {4, UiText(TXT_COL_VERSION, language), 350, false},
  }};
}
