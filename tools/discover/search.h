// The search of norva-discover: the window's probe, bursts, end timer and
// table rules, over one socket per interface (any number of them) plus the
// broadcast socket, with a record of what happened to every datagram.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "discover/interfaces.h"
#include "discovery/datagram_verdict.h"
#include "discovery/search_run.h"
#include "model/device_table.h"

namespace discover {

using namespace model;
using namespace discovery;

// Where a datagram came from: its sender, and the interface it arrived on
// (0 when unknown).
struct Arrival {
  sockaddr_in sender;
  unsigned ifIndex;
};

enum class ReceiveStatus { Nothing, Datagram, TooLong };
struct Received {
  ReceiveStatus status = ReceiveStatus::Nothing;
  int length = 0;  // bytes of a Datagram (0 for an empty one)
};

// What the pass loop needs of the outside world; tests drive it with a fake.
class DiscoverIo {
 public:
  virtual ~DiscoverIo() = default;
  // Milliseconds within the minute of a monotonic clock.
  virtual int Now() = 0;
  // Waits until a datagram waits on a socket, or `ms` at most.
  virtual void WaitForNextPass(int ms) = 0;
  // One probe on the broadcast socket, then one on each interface socket.
  virtual void SendProbeBurst(bool first) = 0;
  // Socket 0 is the broadcast socket, 1 to N the interfaces.
  virtual int SocketCount() const = 0;
  // Takes one datagram off the socket into `buffer` (1024 bytes).
  virtual Received Receive(int socket, char* buffer, Arrival& arrival) = 0;
  virtual void CloseSockets() = 0;
};

// One datagram and what became of it.
struct DatagramSeen {
  int socket;
  Arrival arrival;
  DatagramVerdict verdict;
  int entry;  // the entry a Stored datagram filled, else -1
};

struct DiscoveryEnd {
  bool tableFull = false;
  bool cancelled = false;
};

// The pass loop.  `accept` (when set) decides, before the table, whether a
// datagram is taken at all; a refused one is OtherInterface.  `onLink` (when
// set) tells whether a datagram's sender may be connected to: it lies in the
// subnet of the interface it came in by (or in one the user allowed); without
// it no sender is.  `seen` hears of every datagram.  The table rules are
// StoreReply's: the first accepted reply for an address wins, whichever
// socket brought it.  A full table ends the search after the pass, the rest
// of that socket's queue unread.
DiscoveryEnd RunDiscovery(DeviceTable& table, DiscoverIo& io, const std::atomic<bool>& cancel,
                          const std::function<bool(int socket, const Arrival&)>& accept,
                          const std::function<void(const DatagramSeen&)>& seen,
                          const std::function<bool(const Arrival&)>& onLink = {});

// What one socket did, for the explanation.
struct SocketFacts {
  std::string label;    // the interface's name, or "broadcast"
  std::string address;  // "10.77.0.1/16"; for the broadcast socket its local port once known
  int openError = 0;    // errno of socket()
  int tieError = 0;     // errno of tying the socket to its interface
  int bindError = 0;    // errno of binding UDP port 80
  int joinError = 0;    // errno of joining the reply group
  int probesSent = 0;
  int sendErrors = 0;
  int lastSendError = 0;
  int received = 0;
  std::array<int, kVerdictCount> verdicts{};
  std::array<std::vector<std::string>, kVerdictCount> samples;  // senders, a few per verdict
  int otherSubnet = 0;  // listed cameras whose reply came from outside the interface's subnets
  std::vector<std::string> otherSubnetSamples;
};

struct SearchFacts {
  std::vector<SocketFacts> sockets;  // 0: broadcast, then the interfaces
  bool defaultRoute = true;
  std::string program;  // the path of the program, for the capability hint
};

constexpr int kSamplesPerVerdict = 3;

// Counts one datagram on its socket.  `arrivalNic` is the interface it came
// in by (null when unknown); a listed camera whose reply came from outside
// that interface's subnets is counted as such.
void RecordDatagram(SearchFacts& facts, const DatagramSeen& seen, const NetworkInterface* arrivalNic);

// The sockets on Linux: the broadcast socket (not bound, broadcast allowed,
// told the interface each datagram arrived on) and, for each interface, a
// socket bound to UDP port 80, tied to the interface, sending its multicast
// out of it and a member of the reply group on it.  Close-on-exec,
// non-blocking, deep receive queues.  What fails is recorded in `facts`.
class PosixDiscoverIo : public DiscoverIo {
 public:
  PosixDiscoverIo(const std::vector<NetworkInterface>& chosen, SearchFacts& facts,
                  int receiveQueueBytes = kSearchReceiveQueueBytes);
  ~PosixDiscoverIo() override;
  PosixDiscoverIo(const PosixDiscoverIo&) = delete;
  PosixDiscoverIo& operator=(const PosixDiscoverIo&) = delete;

  // False when not one socket could be opened.
  bool AnySocket() const;

  int Now() override;
  void WaitForNextPass(int ms) override;
  void SendProbeBurst(bool first) override;
  int SocketCount() const override { return static_cast<int>(fds_.size()); }
  Received Receive(int socket, char* buffer, Arrival& arrival) override;
  void CloseSockets() override;

 private:
  SearchFacts& facts_;
  std::vector<int> fds_;             // 0: broadcast
  std::vector<unsigned> ifIndexes_;  // 0 for the broadcast socket
  std::vector<sockaddr_in> destinations_;
};

// True when the kernel's IPv4 routing table has a default route.
bool HasDefaultRoute();

}  // namespace discover
