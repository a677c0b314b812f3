#include "discovery/search_run.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "discovery/discovery_reply.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace discovery {

namespace {

struct PassState {
  int burstsSent = 0;
  int lastBurstTime = 0;
  int endTimerStart = 0;  // 0: not started
  bool done = false;
};

// Takes what waits on one socket, up to the pass's budget, and hands each
// datagram to the table with its sender.  A full table is reported at once
// and ends the search after this pass; the rest of that socket's queue is
// left for a pass that never comes, so each socket reports it once.
void DrainSocket(MainDialogState& dlg, SearchIo& io, int socket, PassState& pass, bool traceSender) {
  for (int n = 0; n < kMaxReceivesPerPass; ++n) {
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
    if (received == kNothingWaiting) return;
    if (received <= 0) continue;
    if (StoreReply(dlg.m_search.devices, buffer, static_cast<size_t>(received), sender.sin_addr.s_addr) ==
        StoreResult::TableFull) {
      dlg.windowCalls->ShowMessage(UiText(TXT_LIST_FULL, dlg.UiLanguage), MessageIcon::Exclamation);
      pass.done = true;
      return;
    }
  }
}

}  // namespace

int RunSearch(MainDialogState& dlg, SearchIo& io, const VersionQuery& query) {
  // The cancel flag was cleared by the Search click, before Cancel could be
  // clicked: clearing it here would lose a click that came first.
  SearchState& search = dlg.m_search;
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

    DrainSocket(dlg, io, 0, pass, false);
    DrainSocket(dlg, io, 1, pass, true);
    DrainSocket(dlg, io, 2, pass, true);

    if (pass.burstsSent == kBurstCount) {
      if (pass.endTimerStart == 0)
        pass.endTimerStart = now;
      else if (platform::ElapsedWithinMinute(pass.endTimerStart, now) > kEndWaitMs)
        pass.done = true;
    }
    if (search.cancelRequested.load() != 0 || dlg.m_closing.load()) pass.done = true;
    io.WaitForNextPass(kPassSleepMs);
    if (pass.done) break;
  }

  // The end of the search.
  RefreshDeviceList(dlg, !dlg.m_adminPassword.Empty(), query);
  io.CloseSockets();
  dlg.windowCalls->SetSearchControls(false);
  return 1;
}

}  // namespace discovery
