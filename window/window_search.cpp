#include "window/window_search.h"

#include <arpa/inet.h>

#include <cstdio>
#include <vector>
#include <string>

#include "camera/connection_report.h"
#include "model/camera_models.h"
#include "model/cell_text.h"
#include "model/list_columns.h"
#include "platform/trace.h"

using namespace model;
using model::NicEntry;
using model::SearchState;

discovery::SearchPlan WindowSearchPlan(const SearchState& state) {
  discovery::SearchPlan plan;
  for (const NicEntry& nic : state.nics) {
    discovery::SearchInterface slot;
    slot.index = nic.ifIndex;
    inet_pton(AF_INET, nic.address, &slot.address);
    slot.addressText = nic.address;
    plan.interfaces.push_back(slot);
  }
  plan.localAddresses = state.localAddresses;
  return plan;
}

void EnumerateNics(SearchState& state, const std::vector<platform::Ipv4AddressRow>* table) {
  for (NicEntry& nic : state.nics) nic = NicEntry{};
  if (!table) return;
  int n = 0;
  for (const platform::Ipv4AddressRow& row : *table) {
    NicEntry& slot = state.nics[n];
    slot.ifIndex = row.ifIndex;
    std::snprintf(slot.address, sizeof slot.address, "%s", inet_ntoa(row.address));
    if (n == 1 && row.ifIndex == state.nics[0].ifIndex) {
      slot = NicEntry{};  // a further address of the interface already recorded
      continue;
    }
    platform::Trace("[NIC(%d)]%d:%s\n", n + 1, static_cast<int>(row.ifIndex), slot.address);
    if (++n == 2) break;
  }
}

void EnumerateNics(SearchState& state) {
  std::vector<platform::Ipv4AddressRow> rows;
  const bool ok = platform::GetIpv4AddressTable(rows);
  EnumerateNics(state, ok ? &rows : nullptr);
  state.localAddresses = std::move(rows);
}

discovery::SearchPlan DialogSearchPlan(MainDialogState& dlg, camera::CameraConversation conversation) {
  discovery::SearchPlan plan = WindowSearchPlan(dlg.m_search);
  // The password as the window keeps it on each keystroke, one whole value
  // per read: the worker reads it without a call into the window, and the
  // exchange writes nothing of the dialog's state.
  plan.readPassword = [&dlg] { return dlg.m_adminPassword.Get(); };
  plan.stop = &dlg.m_stop;
  plan.conversation = std::move(conversation);
  return plan;
}

void ShowConnectionReport(MainDialogState& dlg, const camera::ConnectionReport& report) {
  if (dlg.windowCalls) dlg.windowCalls->ShowMessage(ConnectionReportText(dlg.UiLanguage, report), MessageIcon::None);
}

camera::VersionQuery WindowVersionQuery(MainDialogState& dlg, const discovery::SearchPlan& plan) {
  camera::VersionQuery query = discovery::PlanVersionQuery(plan);
  query.renamed = [&dlg](int row, const char* model) {
    if (dlg.windowCalls) dlg.windowCalls->SetItemText(row, kColumnModel, model);
  };
  return query;
}

void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const discovery::SearchPlan& plan) {
  WindowCalls& list = *dlg.windowCalls;
  dlg.m_sortModel = dlg.m_sortAddress = dlg.m_sortMask = dlg.m_sortVersion = SortNone;
  dlg.m_rowCount = 0;
  const DeviceTable& table = dlg.m_search.devices;

  // A camera's first four cells, each written only when its text differs.
  const auto firstCells = [&](int i) {
    const DeviceEntry& entry = table.entries[i];
    if (entry.inUse != 1) return;
    char number[12];  // "001" to "255"
    std::snprintf(number, sizeof number, "%03d", i + 1);
    std::vector<WindowCalls::Cell> changed;
    const bool insert = list.GetItemText(i, kColumnNumber) != number;
    if (insert) changed.push_back({kColumnNumber, number});
    const std::string cells[3] = {FieldText(entry.model), FieldText(entry.ipAddress),
                                  SubnetMaskText(entry.prefixLength)};
    for (int column = kColumnModel; column <= kColumnMask; ++column)
      if (list.GetItemText(i, column) != cells[column - kColumnModel])
        changed.push_back({column, cells[column - kColumnModel]});
    // The row's changed cells in one window call.
    if (!changed.empty()) list.WriteRow(i, insert, changed);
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
    // The version step row by row between the row's cells, a failed
    // connection shown at once: no query once a cancel is seen, and a failed
    // query counts unless the camera-model table says its failure is not
    // reported.
    camera::RowSteps steps;
    steps.beforeQuery = firstCells;
    steps.afterQuery = versionCell;
    steps.report = [&dlg](const camera::ConnectionReport& report) { ShowConnectionReport(dlg, report); };
    versionFailed =
        camera::QueryVersionsInTurn(dlg.m_search.devices, kMaxDevices, WindowVersionQuery(dlg, plan), steps).failed;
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

void RunWindowSearch(MainDialogState& dlg, discovery::DiscoveryIo& io, const discovery::SearchPlan& plan) {
  // The cancel flag was cleared by the Search click, before Cancel could be
  // clicked: clearing it here would lose a click that came first.
  discovery::SearchHooks hooks;
  bool broadcastNoticeShown = false;
  hooks.burst = [&](bool) {
    RefreshDeviceList(dlg, false, plan);
    // A broadcast that cannot leave (no default route, as on an isolated
    // camera LAN) is said once per search, while the search goes on.
    if (const int error = io.BroadcastSendError(); error != 0 && !broadcastNoticeShown) {
      broadcastNoticeShown = true;
      dlg.windowCalls->PostNotice(BroadcastFailedText(dlg.UiLanguage, error), MessageIcon::Exclamation);
    }
  };
  hooks.seen = [&](const discovery::DatagramSeen& d) {
    if (d.verdict == discovery::DatagramVerdict::TableFull)
      dlg.windowCalls->ShowMessage(UiText(TXT_LIST_FULL, dlg.UiLanguage), MessageIcon::Exclamation);
  };
  discovery::Discover(plan, io, dlg.m_search.devices, hooks);

  // The end of the search.
  RefreshDeviceList(dlg, !dlg.m_adminPassword.Empty(), plan);
  io.CloseSockets();
  dlg.windowCalls->SetSearchControls(false);
}
