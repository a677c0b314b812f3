// The search's sockets on Linux.
//
// Each interface slot must send its multicast probe out of its own interface
// and receive the replies that come back either to the interface's address,
// port 80, or to the group 239.0.255.254 on that interface.  A socket bound
// to the interface's address does not receive group datagrams on Linux, so
// a slot's socket is bound to port 80 of any address but tied to its
// interface (SO_BINDTOIFINDEX): it then takes exactly what arrives on that
// interface for port 80, unicast and group alike, and the two slots never
// share a reply.  IP_MULTICAST_IF picks the interface the probe leaves by,
// and IP_MULTICAST_ALL off keeps out groups that the slot has not joined.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "discovery/discovery_reply.h"
#include "discovery/search_run.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace {

// Replies that arrive together wait in the receive queue until the pass
// loop takes them, one per socket per pass: make the queue deep enough for
// 255 cameras answering every probe of a search.
constexpr int kReceiveQueueBytes = 4 * 1024 * 1024;

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void DeepenReceiveQueue(int fd) {
  const int bytes = kReceiveQueueBytes;
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

sockaddr_in Ipv4(const char* dotted, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = inet_addr(dotted);
  return a;
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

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
}

void OpenSearchSockets(SearchState& state) {
  state.broadcastSocket = socket(AF_INET, SOCK_DGRAM, 0);
  state.nicSockets[0] = socket(AF_INET, SOCK_DGRAM, 0);
  state.nicSockets[1] = socket(AF_INET, SOCK_DGRAM, 0);

  const int on = 1;
  SetNonBlocking(state.broadcastSocket);
  setsockopt(state.broadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  DeepenReceiveQueue(state.broadcastSocket);
  state.broadcastDestination = Ipv4(kBroadcastAddress, kDiscoveryPort);

  for (int k = 0; k < 2; ++k) {
    const int fd = state.nicSockets[k];
    const NicEntry& nic = state.nics[k];
    SetNonBlocking(fd);
    const int ttl = kMulticastTtl;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    DeepenReceiveQueue(fd);

    state.nicDestinations[k] = Ipv4(nic.address, kDiscoveryPort);
    if (nic.ifIndex != 0) {
      const int index = static_cast<int>(nic.ifIndex);
      const int off = 0;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index);
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &state.nicDestinations[k].sin_addr,
                 sizeof state.nicDestinations[k].sin_addr);
      sockaddr_in any = Ipv4("0.0.0.0", kDiscoveryPort);
      bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
    } else {
      // An empty slot: its address text converts to no usable address, the
      // bind fails, and the socket takes part only as far as it can.
      bind(fd, reinterpret_cast<const sockaddr*>(&state.nicDestinations[k]), sizeof state.nicDestinations[k]);
    }

    state.nicDestinations[k] = Ipv4(kProbeGroupAddress, kDiscoveryPort);
    state.memberships[k].imr_multiaddr.s_addr = inet_addr(kReplyGroupAddress);
    state.memberships[k].imr_interface.s_addr = inet_addr(nic.address);
    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &state.memberships[k], sizeof state.memberships[k]);
  }
}

int PosixSearchIo::Now() { return platform::MillisecondsWithinMinute(); }

void PosixSearchIo::Sleep(int ms) { platform::SleepMilliseconds(ms); }

void PosixSearchIo::SendProbeBurst(bool traceSends) {
  const size_t length = kDiscoveryProbeLength;
  sendto(state_.broadcastSocket, kDiscoveryProbe, length, 0,
         reinterpret_cast<const sockaddr*>(&state_.broadcastDestination), sizeof state_.broadcastDestination);
  for (int k = 0; k < 2; ++k) {
    const ssize_t sent = sendto(state_.nicSockets[k], kDiscoveryProbe, length, 0,
                                reinterpret_cast<const sockaddr*>(&state_.nicDestinations[k]),
                                sizeof state_.nicDestinations[k]);
    if (traceSends) platform::Trace("nicNum:%d, sendto:%d\n", k, static_cast<int>(sent));
  }
}

int PosixSearchIo::Receive(int socket, char* buffer, sockaddr_in* sender) {
  const int fd = socket == 0 ? state_.broadcastSocket : state_.nicSockets[socket - 1];
  socklen_t length = sizeof *sender;
  // MSG_TRUNC reports a datagram's real length, so one longer than the
  // buffer is seen and ignored rather than read cut short.
  const ssize_t n = recvfrom(fd, buffer, kReceiveBufferSize, MSG_TRUNC, reinterpret_cast<sockaddr*>(sender), &length);
  if (n > kReceiveBufferSize) return -1;
  return static_cast<int>(n);
}

void PosixSearchIo::CloseSockets() {
  for (int k = 0; k < 2; ++k) {
    setsockopt(state_.nicSockets[k], IPPROTO_IP, IP_DROP_MEMBERSHIP, &state_.memberships[k],
               sizeof state_.memberships[k]);
    CloseIfOpen(state_.nicSockets[k]);
  }
  CloseIfOpen(state_.broadcastSocket);
}
