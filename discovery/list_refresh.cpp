#include "discovery/list_refresh.h"

#include <cstdio>
#include <string>

#include "model/camera_models.h"
#include "model/cell_text.h"
#include "model/list_columns.h"

namespace discovery {

using namespace model;

namespace {

// The version step of one camera: no query once a cancel is seen; a failed
// query counts unless the camera-model table says its failure is not
// reported.
void VersionStep(MainDialogState& dlg, int index, bool& versionFailed, const VersionQuery& query) {
  if (dlg.m_search.cancelRequested.load() != 0) return;
  const bool found = query(index);
  const char* model = dlg.m_search.devices.entries[index].model;
  if (!found && CameraVersionFailureReported(model)) versionFailed = true;
}

}  // namespace

void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const VersionQuery& query) {
  DialogWindow& list = *dlg.windowCalls;
  dlg.m_sortModel = dlg.m_sortAddress = dlg.m_sortMask = dlg.m_sortVersion = SortNone;
  dlg.m_rowCount = 0;
  bool versionFailed = false;

  for (int i = 0; i < kMaxDevices; ++i) {
    const DeviceEntry& entry = dlg.m_search.devices.entries[i];
    if (entry.inUse != 1) continue;

    char number[8];
    std::snprintf(number, sizeof number, "%03d", i + 1);
    if (list.GetItemText(i, kColumnNumber) != number) {
      list.InsertItem(i, number);
      list.SetItemText(i, kColumnNumber, number);
    }
    const std::string cells[3] = {FieldText(entry.model), FieldText(entry.ipAddress),
                                  SubnetMaskText(entry.prefixLength)};
    for (int column = kColumnModel; column <= kColumnMask; ++column)
      if (list.GetItemText(i, column) != cells[column - kColumnModel])
        list.SetItemText(i, column, cells[column - kColumnModel]);

    if (queryVersions) VersionStep(dlg, i, versionFailed, query);

    const std::string version = VersionCellText(entry);
    if (list.GetItemText(i, kColumnVersion) != version) list.SetItemText(i, kColumnVersion, version);
    dlg.m_rowCount = i + 1;
  }

  std::string status;
  if (versionFailed)
    status = UiText(TXT_VERSION_FAILED, dlg.UiLanguage);
  else if (dlg.m_rowCount > 0)
    status = FoundDevicesText(dlg.m_rowCount, dlg.UiLanguage);
  if (list.GetStatusText() != status) list.SetStatusText(status);
}

}  // namespace discovery
