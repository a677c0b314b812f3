#include "discovery/list_refresh.h"

#include <cstdio>
#include <string>

#include "camera/version_collection.h"
#include "model/camera_models.h"
#include "model/cell_text.h"
#include "model/list_columns.h"

namespace discovery {

using namespace model;

void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const VersionQuery& query) {
  DialogWindow& list = *dlg.windowCalls;
  dlg.m_sortModel = dlg.m_sortAddress = dlg.m_sortMask = dlg.m_sortVersion = SortNone;
  dlg.m_rowCount = 0;
  const DeviceTable& table = dlg.m_search.devices;

  // A camera's first four cells, each written only when its text differs.
  const auto firstCells = [&](int i) {
    const DeviceEntry& entry = table.entries[i];
    if (entry.inUse != 1) return;
    char number[12];  // "001" to "255"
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
  };
  // Its Version cell, after the query when there is one.
  const auto versionCell = [&](int i) {
    const DeviceEntry& entry = table.entries[i];
    if (entry.inUse != 1) return;
    const std::string version = VersionCellText(entry);
    if (list.GetItemText(i, kColumnVersion) != version) list.SetItemText(i, kColumnVersion, version);
    dlg.m_rowCount = i + 1;
  };

  bool versionFailed = false;
  if (queryVersions) {
    // The version collection with one job, on this thread, row by row
    // between the row's cells: no query once a cancel is seen, and a failed
    // query counts unless the camera-model table says its failure is not
    // reported.
    camera::VersionRun run;
    run.jobs = 1;
    run.onCallingThread = true;
    run.cancelled = [&dlg] { return dlg.m_search.cancelRequested.load() != 0; };
    run.query = [&](int row) { return table.entries[row].inUse != 1 || query(row); };
    run.beforeQuery = firstCells;
    run.afterQuery = versionCell;
    versionFailed = camera::RunVersionQueries(dlg.m_search.devices, kMaxDevices, run).failed;
  } else {
    for (int i = 0; i < kMaxDevices; ++i) {
      firstCells(i);
      versionCell(i);
    }
  }

  std::string status;
  if (versionFailed)
    status = UiText(TXT_VERSION_FAILED, dlg.UiLanguage);
  else if (dlg.m_rowCount > 0)
    status = FoundDevicesText(dlg.m_rowCount, dlg.UiLanguage);
  if (list.GetStatusText() != status) list.SetStatusText(status);
}

}  // namespace discovery
