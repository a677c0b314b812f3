/*
 * Builds the column records in ListColumn order; the titles point into UiTextTable, so they
 * outlive the returned array and need no freeing.
 */
#include "model/list_columns.h"

namespace model {

std::array<DeviceListColumn, kListColumnCount> DeviceListColumns(UiLanguageIndex language) {
  return {{
      {kColumnNumber, UiText(TXT_COL_NO, language), 40, true},
      {kColumnModel, UiText(TXT_COL_MODEL, language), 100, true},
      {kColumnAddress, UiText(TXT_COL_IP_ADDRESS, language), 100, true},
      {kColumnMask, UiText(TXT_COL_SUBNET_MASK, language), 100, true},
      {kColumnVersion, UiText(TXT_COL_VERSION, language), 350, false},
  }};
}

}  // namespace model
