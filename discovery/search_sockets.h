// The search's sockets on Linux, for the window and norva-discover alike:
// the broadcast socket and one socket per searched interface.
//
// Each interface socket must send its multicast probe out of its own
// interface and receive the replies that come back either to the
// interface's address, port 80, or to the group 239.0.255.254 on that
// interface.  A socket bound to the interface's address does not receive
// group datagrams on Linux, so it is bound to port 80 of any address but tied
// to its interface (SO_BINDTOIFINDEX): it then takes exactly what arrives on
// that interface for port 80, unicast and group alike, and two interface
// sockets never share a reply.  IP_MULTICAST_IF picks the interface the
// probe leaves by, and IP_MULTICAST_ALL off keeps out groups that the socket
// has not joined.  The broadcast socket is told by the kernel which
// interface each datagram came in by (IP_PKTINFO).
#pragma once

#include <netinet/in.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "discovery/search_engine.h"
#include "model/device_table.h"

namespace discovery {

// One interface to search.  Index 0 is an empty slot: its socket is made,
// but it binds nothing, joins nothing and sends nothing.
struct SearchInterface {
  unsigned index = 0;
  std::string name;
  in_addr address{};        // the address the probe leaves from
  std::string addressText;  // "10.77.0.1/16", for the explanation
};

// What one socket did, for norva-discover's explanation.
struct SocketFacts {
  std::string label;    // the interface's name, or "broadcast"
  std::string address;  // "10.77.0.1/16"; for the broadcast socket its local port once known
  int openError = 0;    // errno of socket()
  int tieError = 0;     // errno of tying the socket to its interface
  int bindError = 0;    // errno of binding UDP port 80
  int joinError = 0;    // errno of joining the reply group
  int probesSent = 0;      // to the socket's own destination: the broadcast, or the group
  int broadcastsSent = 0;  // an interface's socket: limited broadcasts sent by it
  bool sentByInterfaces = false;  // the broadcast socket: unused, each interface's socket broadcasts
  int sendErrors = 0;
  int lastSendError = 0;
  int received = 0;
  std::array<int, kVerdictCount> verdicts{};
  std::array<std::vector<std::string>, kVerdictCount> samples;  // senders, a few per verdict
  int otherSubnet = 0;  // listed cameras whose reply came from outside the interface's subnets
  std::vector<std::string> otherSubnetSamples;
};

// The receive queue each search socket asks for.  Without the privilege to
// force it, the kernel holds it to net.core.rmem_max.
constexpr int kSearchReceiveQueueBytes = 4 * 1024 * 1024;

// How a camera connection may reach a sender heard on interface `ifIndex`
// (0 when not known): discovery/search_plan.h SenderReachOf.
using SenderReachTest = std::function<model::SenderReach(unsigned ifIndex, in_addr sender)>;

// The sockets, close-on-exec and non-blocking, with deep receive queues.  A
// failed call only makes that socket's sends and receives fail (it is
// recorded in the facts), and the search goes on with what it has.  The
// port-80 capability is raised only for the binds.
class PosixDiscoveryIo : public DiscoveryIo {
 public:
  // With `broadcastByInterface`, each interface's socket sends the limited
  // broadcast too, out of its own interface (no default route needed), and
  // the broadcast socket is not opened.
  PosixDiscoveryIo(const std::vector<SearchInterface>& interfaces, SenderReachTest reachOf,
                   int receiveQueueBytes = kSearchReceiveQueueBytes, bool broadcastByInterface = false);
  ~PosixDiscoveryIo() override;
  PosixDiscoveryIo(const PosixDiscoveryIo&) = delete;
  PosixDiscoveryIo& operator=(const PosixDiscoveryIo&) = delete;

  // False when not one socket could be opened.
  bool AnySocket() const;
  // 0: the broadcast socket, then the interfaces in the order given.
  std::vector<SocketFacts>& Facts() { return facts_; }

  int Now() override;
  void WaitForNextPass(int ms) override;
  void SendProbeBurst(bool first) override;
  int SocketCount() const override { return static_cast<int>(fds_.size()); }
  Received Receive(int socket, char* buffer, Arrival& arrival) override;
  void CloseSockets() override;
  bool ReceivePortRefused() const override;
  bool ReceivePortInUse() const override;
  int BroadcastSendError() const override;

 private:
  std::vector<SocketFacts> facts_;
  std::vector<int> fds_;             // 0: broadcast
  std::vector<unsigned> ifIndexes_;  // 0 for the broadcast socket and an empty slot
  std::vector<sockaddr_in> destinations_;
  SenderReachTest reachOf_;  // none: every sender is NotOnLink
  bool broadcastByInterface_ = false;

  // One probe on socket `socket` to `destination`; `counter` counts it when
  // it went out.
  ssize_t SendProbe(size_t socket, const sockaddr_in& destination, int& counter);
};

}  // namespace discovery
