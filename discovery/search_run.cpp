#include "discovery/search_run.h"

#include <arpa/inet.h>

#include <cstdio>

#include "platform/trace.h"

namespace discovery {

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

bool SenderOnLink(const SearchState& state, unsigned ifIndex, in_addr sender) {
  return SenderOnLink(state.localAddresses, {state.nics[0].ifIndex, state.nics[1].ifIndex}, ifIndex, sender);
}

std::unique_ptr<PosixDiscoveryIo> OpenSearchSockets(const SearchState& state, int receiveQueueBytes) {
  std::vector<SearchInterface> slots;
  for (const NicEntry& nic : state.nics) {
    SearchInterface slot;
    slot.index = nic.ifIndex;
    inet_pton(AF_INET, nic.address, &slot.address);
    slot.addressText = nic.address;
    slots.push_back(slot);
  }
  return std::make_unique<PosixDiscoveryIo>(
      slots, [&state](unsigned ifIndex, in_addr sender) { return SenderOnLink(state, ifIndex, sender); },
      receiveQueueBytes);
}

int RunSearch(MainDialogState& dlg, DiscoveryIo& io, const VersionQuery& query) {
  // The cancel flag was cleared by the Search click, before Cancel could be
  // clicked: clearing it here would lose a click that came first.
  SearchHooks hooks;
  bool broadcastNoticeShown = false;
  hooks.burst = [&](bool) {
    RefreshDeviceList(dlg, false, query);
    // A broadcast that cannot leave (no default route, as on an isolated
    // camera LAN) is said once per search, while the search goes on.
    if (const int error = io.BroadcastSendError(); error != 0 && !broadcastNoticeShown) {
      broadcastNoticeShown = true;
      dlg.windowCalls->PostNotice(BroadcastFailedText(dlg.UiLanguage, error), MessageIcon::Exclamation);
    }
  };
  hooks.seen = [&](const DatagramSeen& d) {
    if (d.verdict == DatagramVerdict::TableFull)
      dlg.windowCalls->ShowMessage(UiText(TXT_LIST_FULL, dlg.UiLanguage), MessageIcon::Exclamation);
  };
  hooks.stop = [&] { return dlg.m_search.cancelRequested.load() != 0 || dlg.m_closing.load(); };
  RunDiscovery(dlg.m_search.devices, io, hooks);

  // The end of the search.
  RefreshDeviceList(dlg, !dlg.m_adminPassword.Empty(), query);
  io.CloseSockets();
  dlg.windowCalls->SetSearchControls(false);
  return 1;
}

}  // namespace discovery
