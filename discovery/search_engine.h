// The search engine that the window and norva-discover both run: the probe
// bursts and the end of a search on one pace, the pass loop that drains any
// number of sockets, and what becomes of every datagram.  The front ends
// configure it (which sockets, which interfaces) and listen to it (a burst,
// a datagram and its verdict, a full table).
#pragma once

#include <netinet/in.h>

#include <functional>

#include "discovery/datagram_verdict.h"
#include "discovery/discovery_reply.h"
#include "model/device_table.h"

namespace discovery {

constexpr int kReceiveBufferSize = static_cast<int>(kMaxReplyBytes);
constexpr int kBurstCount = 3;
constexpr int kBurstIntervalMs = 1000;
constexpr int kEndWaitMs = 1000;
constexpr int kPassSleepMs = 10;
// Each pass takes every datagram that waits on a socket, up to this many
// per socket: enough for 255 cameras answering at once, while a flood of
// junk still lets the loop keep its clock.
constexpr int kMaxReceivesPerPass = 1024;

// The pace of a search: the first burst at once, two more each a little
// over kBurstIntervalMs after the one before, and the end a little over
// kEndWaitMs after the pass that follows the last burst.  Times are the
// milliseconds within the minute of DiscoveryIo::Now.
class SearchSchedule {
 public:
  enum class Burst { None, First, Further };
  // Called at the start of each pass: the burst this pass sends, if any.
  Burst BurstDue(int now);
  // Called at the end of each pass: true once the end wait has passed.
  bool EndReached(int now);

 private:
  int burstsSent_ = 0;
  int lastBurstTime_ = 0;
  int endTimerStart_ = 0;  // 0: not started
};

// Where a datagram came from: its sender, the interface it came in by (0
// when not known) and how a camera exchange may reach the sender
// (discovery/search_plan.h SenderReachOf).
struct Arrival {
  sockaddr_in sender{};
  unsigned ifIndex = 0;
  model::SenderReach senderReach = model::SenderReach::NotOnLink;
};

enum class ReceiveStatus { Nothing, Datagram, TooLong };
struct Received {
  ReceiveStatus status = ReceiveStatus::Nothing;
  int length = 0;  // bytes of a Datagram (0 for an empty one)
};

// What the pass loop needs of the outside world: the clock, the wait between
// passes, the probes and the receives.  Tests drive it with a scripted one.
class DiscoveryIo {
 public:
  virtual ~DiscoveryIo() = default;
  // Milliseconds within the minute of a monotonic clock: a step of the wall
  // clock cannot shorten or stretch a search.
  virtual int Now() = 0;
  // Waits until a datagram waits on one of the sockets, or `ms` at most.
  virtual void WaitForNextPass(int ms) = 0;
  // One probe on the broadcast socket, then one on each interface socket;
  // only the first burst's sends are traced.
  virtual void SendProbeBurst(bool first) = 0;
  // Socket 0 is the broadcast socket, 1 to N the interfaces.
  virtual int SocketCount() const = 0;
  // Takes one datagram off the socket into `buffer` (kReceiveBufferSize
  // bytes); Nothing when none waits or the socket cannot be read.
  virtual Received Receive(int socket, char* buffer, Arrival& arrival) = 0;
  // Leaves the multicast groups and closes the sockets.
  virtual void CloseSockets() = 0;
  // True when an interface socket could not bind UDP port 80 for lack of
  // permission: the replies to port 80 and to the group are not received.
  virtual bool ReceivePortRefused() const { return false; }
  // True when an interface socket could not bind UDP port 80 because another
  // socket holds it there (EADDRINUSE): its replies go to that socket.
  virtual bool ReceivePortInUse() const { return false; }
  // The errno of the last probe the broadcast socket could not send in this
  // search (ENETUNREACH without a default route), 0 when every one went out.
  virtual int BroadcastSendError() const { return 0; }
};

// One datagram and what became of it.
struct DatagramSeen {
  int socket;
  Arrival arrival;
  DatagramVerdict verdict;
  int entry;  // the entry a Stored datagram filled, else -1
};

// What a front end hears and decides during a search; every member may be
// left empty.
struct SearchHooks {
  // After each burst's probes went out.
  std::function<void(bool first)> burst;
  // Before the table: whether a datagram is taken at all (a refused one is
  // OtherInterface).
  std::function<bool(int socket, const Arrival&)> accept;
  // Every datagram with its verdict, a full table's included, in the order
  // of arrival.
  std::function<void(const DatagramSeen&)> seen;
  // Looked at after each pass: true ends the search after it.
  std::function<bool()> stop;
};

struct DiscoveryEnd {
  bool tableFull = false;
  bool stopped = false;
};

// The pass loop: the bursts by the schedule, every socket drained in turn
// (up to kMaxReceivesPerPass a pass), the wait for the next pass, until the
// end wait has passed or `stop` says so.  The table rules are StoreReply's;
// a datagram that meets a full table ends the search after the pass and
// leaves the rest of its socket's queue unread.  The sockets stay open.
DiscoveryEnd RunDiscovery(model::DeviceTable& table, DiscoveryIo& io, const SearchHooks& hooks);

}  // namespace discovery
