// One search: the set-up of its sockets, the worker's pass loop and the end.
#pragma once

#include <netinet/in.h>

#include <functional>
#include <vector>

#include "discovery/discovery_reply.h"
#include "model/dialog_state.h"
#include "platform/ipv4_address_table.h"

namespace discovery {

using namespace model;

// Asks one camera for its firmware version; true when part 0 came back.
using VersionQuery = std::function<bool(int deviceIndex)>;

// What Receive returns when nothing waits on the socket (or the socket
// cannot be read at all): the pass moves on to the next socket.
constexpr int kNothingWaiting = -1;

// What the pass loop needs of the outside world: the clock, the wait between
// passes, the probe and the receives.  Tests drive the loop with a fake.
class SearchIo {
 public:
  virtual ~SearchIo() = default;
  // Milliseconds within the minute of a monotonic clock: a step of the wall
  // clock cannot shorten or stretch a search.
  virtual int Now() = 0;
  // Waits until a datagram waits on one of the three sockets, or `ms`
  // milliseconds at most.
  virtual void WaitForNextPass(int ms) = 0;
  virtual void SendProbeBurst(bool traceSends) = 0;
  // Socket 0 is the broadcast socket, 1 and 2 the interface slots.  Takes one
  // datagram off the socket into `buffer` (1024 bytes) and `sender`, and
  // returns its byte count; 0 for a datagram that gives nothing (empty, or
  // longer than the buffer and dropped); kNothingWaiting when nothing is
  // waiting or the socket cannot be read.  `senderOnLink` tells whether the
  // sender lies in the subnet of the local interface the datagram came in by
  // (SenderOnLink).
  virtual int Receive(int socket, char* buffer, sockaddr_in* sender, bool* senderOnLink) = 0;
  // Leaves the multicast groups and closes the sockets.
  virtual void CloseSockets() = 0;
  // True when an interface slot could not bind UDP port 80 for lack of
  // permission: the replies to port 80 and to the group are not received.
  virtual bool ReceivePortRefused() const { return false; }
};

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
// milliseconds within the minute of SearchIo::Now.  Every search loop keeps
// its pace by it.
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

// Fills the two interface slots from the address table (in the table's
// order: a further address of the first interface is passed over).  A null
// table stands for a table that could not be read: both slots stay empty.
void EnumerateNics(SearchState& state, const std::vector<platform::Ipv4AddressRow>* table);
// The same with the kernel's table, which is also kept as the state's
// localAddresses.
void EnumerateNics(SearchState& state);

// True when `sender` lies in the subnet of an address of the local interface
// `ifIndex` (from the state's localAddresses).  With ifIndex 0, when the
// interface a datagram came in by is not known, any interface slot's will do.
bool SenderOnLink(const SearchState& state, unsigned ifIndex, in_addr sender);

// The receive queue each search socket asks for.  Without the privilege to
// force it, the kernel holds it to net.core.rmem_max.
constexpr int kSearchReceiveQueueBytes = 4 * 1024 * 1024;

// What opening the sockets found out.
struct SocketsOpened {
  // An interface slot's bind to UDP port 80 was refused for lack of
  // permission (neither root nor cap_net_bind_service).  An empty slot's
  // bind, which fails anyway, does not count.
  bool receivePortRefused = false;
};

// Creates the broadcast socket and the two interface sockets (close-on-exec,
// non-blocking) and sets them up; a failed call only makes that socket's
// sends and receives fail, and the search goes on with what it has.
SocketsOpened OpenSearchSockets(SearchState& state, int receiveQueueBytes = kSearchReceiveQueueBytes);

// The sockets of `state`, for the pass loop.
class PosixSearchIo : public SearchIo {
 public:
  explicit PosixSearchIo(SearchState& state, SocketsOpened opened = {}) : state_(state), opened_(opened) {}
  int Now() override;
  void WaitForNextPass(int ms) override;
  void SendProbeBurst(bool traceSends) override;
  int Receive(int socket, char* buffer, sockaddr_in* sender, bool* senderOnLink) override;
  void CloseSockets() override;
  bool ReceivePortRefused() const override { return opened_.receivePortRefused; }

 private:
  SearchState& state_;
  SocketsOpened opened_;
};

// The list refresh: shows the device table in the list and the status line,
// writing a cell or the status only when its text differs.  With
// queryVersions, each camera's firmware version is fetched between its
// first four cells and its Version cell.
void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const VersionQuery& query);

// The worker: bursts, receives, refreshes, the end of the search.  Returns 1.
int RunSearch(MainDialogState& dlg, SearchIo& io, const VersionQuery& query);

}  // namespace discovery
