#include "discovery/search_run.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "discovery/discovery_reply.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

struct PassState {
  int burstsSent = 0;
  int lastBurstTime = 0;
  int endTimerStart = 0;  // 0: not started
  bool done = false;
};

// Receives once from a socket and hands what came to the table.  A full
// table is reported at once and ends the search after this pass.
void ReceiveOnce(MainDialogState& dlg, SearchIo& io, int socket, PassState& pass, bool traceSender) {
  char buffer[kReceiveBufferSize];
  sockaddr_in sender;
  std::memset(buffer, 0, sizeof buffer);
  std::memset(&sender, 0, sizeof sender);
  const int received = io.Receive(socket, buffer, &sender);
  if (traceSender) {
    const auto* b = reinterpret_cast<const unsigned char*>(&sender.sin_addr.s_addr);
    char from[16];
    std::snprintf(from, sizeof from, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    platform::Trace("nicNum:%d, strRecvIP:%s\n", socket - 1, from);
  }
  if (received <= 0) return;
  if (StoreReply(dlg.m_search.devices, buffer, static_cast<size_t>(received)) == StoreResult::TableFull) {
    dlg.windowCalls->ShowMessage(UiText(TXT_LIST_FULL, dlg.UiLanguage), MessageIcon::Exclamation);
    pass.done = true;
  }
}

}  // namespace

int RunSearch(MainDialogState& dlg, SearchIo& io, const VersionQuery& query) {
  SearchState& search = dlg.m_search;
  search.cancelRequested = 0;
  PassState pass;

  for (;;) {
    const int now = io.Now();

    if (pass.burstsSent == 0) {
      io.SendProbeBurst(true);
      pass.lastBurstTime = now;
      pass.burstsSent = 1;
      RefreshDeviceList(dlg, false, query);
    } else if (pass.burstsSent < kBurstCount &&
               platform::ElapsedWithinMinute(pass.lastBurstTime, now) > kBurstIntervalMs) {
      io.SendProbeBurst(false);
      pass.lastBurstTime = now;
      ++pass.burstsSent;
      RefreshDeviceList(dlg, false, query);
    }

    ReceiveOnce(dlg, io, 0, pass, false);
    ReceiveOnce(dlg, io, 1, pass, true);
    ReceiveOnce(dlg, io, 2, pass, true);

    if (pass.burstsSent == kBurstCount) {
      if (pass.endTimerStart == 0)
        pass.endTimerStart = now;
      else if (platform::ElapsedWithinMinute(pass.endTimerStart, now) > kEndWaitMs)
        pass.done = true;
    }
    // A close of the window ends the search too: the worker clears the cancel
    // flag when it starts, so a close that came before that would be lost.
    if (search.cancelRequested.load() != 0 || dlg.m_closing.load()) pass.done = true;
    io.Sleep(kPassSleepMs);
    if (pass.done) break;
  }

  // The end of the search.
  RefreshDeviceList(dlg, !dlg.m_adminPassword.Empty(), query);
  io.CloseSockets();
  dlg.windowCalls->SetSearchControls(false);
  return 1;
}
