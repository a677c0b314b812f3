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
    bool senderOnLink = false;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(&sender, 0, sizeof sender);
    const int received = io.Receive(socket, buffer, &sender, &senderOnLink);
    if (traceSender) {
      const auto* b = reinterpret_cast<const unsigned char*>(&sender.sin_addr.s_addr);
      char from[16];
      std::snprintf(from, sizeof from, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
      platform::Trace("nicNum:%d, strRecvIP:%s\n", socket - 1, from);
    }
    if (received == kNothingWaiting) return;
    if (received <= 0) continue;
    if (StoreReply(dlg.m_search.devices, buffer, static_cast<size_t>(received), sender.sin_addr.s_addr,
                   senderOnLink) == StoreResult::TableFull) {
      dlg.windowCalls->ShowMessage(UiText(TXT_LIST_FULL, dlg.UiLanguage), MessageIcon::Exclamation);
      pass.done = true;
      return;
    }
  }
}

}  // namespace

SearchSchedule::Burst SearchSchedule::BurstDue(int now) {
  if (burstsSent_ == 0) {
    lastBurstTime_ = now;
    burstsSent_ = 1;
    return Burst::First;
  }
  if (burstsSent_ < kBurstCount && platform::ElapsedWithinMinute(lastBurstTime_, now) > kBurstIntervalMs) {
    lastBurstTime_ = now;
    ++burstsSent_;
    return Burst::Further;
  }
  return Burst::None;
}

bool SearchSchedule::EndReached(int now) {
  if (burstsSent_ != kBurstCount) return false;
  if (endTimerStart_ == 0) {
    endTimerStart_ = now;
    return false;
  }
  return platform::ElapsedWithinMinute(endTimerStart_, now) > kEndWaitMs;
}

int RunSearch(MainDialogState& dlg, SearchIo& io, const VersionQuery& query) {
  // The cancel flag was cleared by the Search click, before Cancel could be
  // clicked: clearing it here would lose a click that came first.
  SearchState& search = dlg.m_search;
  SearchSchedule schedule;
  PassState pass;

  for (;;) {
    const int now = io.Now();

    const SearchSchedule::Burst burst = schedule.BurstDue(now);
    if (burst != SearchSchedule::Burst::None) {
      // Only the first burst's sends are traced.
      io.SendProbeBurst(burst == SearchSchedule::Burst::First);
      RefreshDeviceList(dlg, false, query);
    }

    DrainSocket(dlg, io, 0, pass, false);
    DrainSocket(dlg, io, 1, pass, true);
    DrainSocket(dlg, io, 2, pass, true);

    if (schedule.EndReached(now)) pass.done = true;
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
