#include "discovery/search_engine.h"

#include <cstring>

#include "platform/clock.h"

namespace discovery {

using namespace model;

namespace {

struct PassState {
  bool done = false;
  bool tableFull = false;
};

// The table's word on one datagram, and the reason when it refused it.
DatagramVerdict StoreAndJudge(DeviceTable& table, const char* buffer, int length, const Arrival& arrival, int& entry) {
  entry = -1;
  switch (StoreReply(table, buffer, static_cast<size_t>(length), arrival.sender.sin_addr.s_addr, arrival.senderReach,
                     &entry, arrival.ifIndex)) {
    case StoreResult::Stored:
      return DatagramVerdict::Stored;
    case StoreResult::Dropped:
      return DatagramVerdict::CrowdedOut;
    case StoreResult::Duplicate:
      return DatagramVerdict::Duplicate;
    case StoreResult::TableFull:
      return DatagramVerdict::TableFull;
    case StoreResult::Rejected:
      break;
  }
  const DatagramVerdict reason = ReplyTextVerdict(buffer, static_cast<size_t>(length));
  // The table refused it: a reason that says otherwise cannot stand.
  return reason == DatagramVerdict::Stored ? DatagramVerdict::Malformed : reason;
}

// Takes what waits on one socket, up to the pass's budget.  A datagram that
// meets a full table ends the search after this pass; the rest of that
// socket's queue is left for a pass that never comes, so each socket meets
// the full table once.
void DrainSocket(DeviceTable& table, DiscoveryIo& io, int socket, PassState& pass, const SearchHooks& hooks) {
  for (int n = 0; n < kMaxReceivesPerPass; ++n) {
    char buffer[kReceiveBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    DatagramSeen d{};
    d.socket = socket;
    d.entry = -1;
    const Received r = io.Receive(socket, buffer, d.arrival);
    if (r.status == ReceiveStatus::Nothing) return;
    if (r.status == ReceiveStatus::TooLong)
      d.verdict = DatagramVerdict::TooLong;
    else if (r.length <= 0)
      d.verdict = DatagramVerdict::Empty;
    else if (hooks.accept && !hooks.accept(socket, d.arrival))
      d.verdict = DatagramVerdict::OtherInterface;
    else
      d.verdict = StoreAndJudge(table, buffer, r.length, d.arrival, d.entry);
    if (hooks.seen) hooks.seen(d);
    if (d.verdict == DatagramVerdict::TableFull) {
      pass.done = true;
      pass.tableFull = true;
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

DiscoveryEnd RunDiscovery(DeviceTable& table, DiscoveryIo& io, const SearchHooks& hooks) {
  SearchSchedule schedule;
  PassState pass;
  DiscoveryEnd end;
  for (;;) {
    const int now = io.Now();
    const SearchSchedule::Burst burst = schedule.BurstDue(now);
    if (burst != SearchSchedule::Burst::None) {
      const bool first = burst == SearchSchedule::Burst::First;
      io.SendProbeBurst(first);
      if (hooks.burst) hooks.burst(first);
    }

    for (int socket = 0; socket < io.SocketCount(); ++socket) DrainSocket(table, io, socket, pass, hooks);

    if (schedule.EndReached(now)) pass.done = true;
    if (hooks.stop && hooks.stop()) {
      pass.done = true;
      end.stopped = true;
    }
    io.WaitForNextPass(kPassSleepMs);
    if (pass.done) break;
  }
  end.tableFull = pass.tableFull;
  return end;
}

}  // namespace discovery
