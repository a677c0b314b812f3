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
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery/discovery_reply.h"
#include "discovery/search_run.h"
#include "platform/bind_privilege.h"
#include "platform/clock.h"
#include "platform/trace.h"

namespace discovery {

namespace {

// Replies that arrive together wait in the receive queue until the pass
// loop drains it: ask for a queue deep enough for 255 cameras answering at
// once.  Without CAP_NET_ADMIN the kernel caps it at net.core.rmem_max
// (212,992 bytes on a stock system), which the draining copes with.
void DeepenReceiveQueue(int fd, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Non-blocking, and never inherited by a program the utility starts.
int OpenUdpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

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
  state.localAddresses = std::move(rows);
}

bool SenderOnLink(const SearchState& state, unsigned ifIndex, in_addr sender) {
  for (const platform::Ipv4AddressRow& row : state.localAddresses) {
    const bool arrivedHere = ifIndex != 0 ? row.ifIndex == ifIndex
                                          : row.ifIndex != 0 && (row.ifIndex == state.nics[0].ifIndex ||
                                                                 row.ifIndex == state.nics[1].ifIndex);
    if (arrivedHere && platform::InSubnet(sender, row.address, row.prefixLength)) return true;
  }
  return false;
}

SocketsOpened OpenSearchSockets(SearchState& state, int receiveQueueBytes) {
  SocketsOpened opened;
  state.broadcastSocket = OpenUdpSocket();
  state.nicSockets[0] = OpenUdpSocket();
  state.nicSockets[1] = OpenUdpSocket();

  const int on = 1;
  setsockopt(state.broadcastSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  // The interface each datagram on the broadcast socket came in by.
  setsockopt(state.broadcastSocket, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  DeepenReceiveQueue(state.broadcastSocket, receiveQueueBytes);
  state.broadcastDestination = Ipv4(kBroadcastAddress, kDiscoveryPort);

  for (int k = 0; k < 2; ++k) {
    const int fd = state.nicSockets[k];
    const NicEntry& nic = state.nics[k];
    const int ttl = kMulticastTtl;
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    DeepenReceiveQueue(fd, receiveQueueBytes);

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
      {
        const platform::BindPrivilege privilege;  // raised for this bind alone
        if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 && (errno == EACCES || errno == EPERM))
          opened.receivePortRefused = true;
      }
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
  return opened;
}

int PosixSearchIo::Now() { return platform::MillisecondsWithinMinute(); }

// The pace of the passes, woken early by a datagram so that a queue is
// drained as it fills.  A socket that could not be created (-1) is passed
// over by poll; with none at all this is a plain sleep.
void PosixSearchIo::WaitForNextPass(int ms) {
  pollfd fds[3] = {
      {state_.broadcastSocket, POLLIN, 0}, {state_.nicSockets[0], POLLIN, 0}, {state_.nicSockets[1], POLLIN, 0}};
  // An interrupted wait only makes this pass come a little early.
  poll(fds, 3, ms);
}

void PosixSearchIo::SendProbeBurst(bool traceSends) {
  const size_t length = kDiscoveryProbeLength;
  sendto(state_.broadcastSocket, kDiscoveryProbe, length, 0,
         reinterpret_cast<const sockaddr*>(&state_.broadcastDestination), sizeof state_.broadcastDestination);
  for (int k = 0; k < 2; ++k) {
    const ssize_t sent =
        sendto(state_.nicSockets[k], kDiscoveryProbe, length, 0,
               reinterpret_cast<const sockaddr*>(&state_.nicDestinations[k]), sizeof state_.nicDestinations[k]);
    if (traceSends) platform::Trace("nicNum:%d, sendto:%d\n", k, static_cast<int>(sent));
  }
}

int PosixSearchIo::Receive(int socket, char* buffer, sockaddr_in* sender, bool* senderOnLink) {
  const int fd = socket == 0 ? state_.broadcastSocket : state_.nicSockets[socket - 1];
  for (;;) {
    iovec data{buffer, static_cast<size_t>(kReceiveBufferSize)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = sender;
    message.msg_namelen = sizeof *sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC reports a datagram's real length, so one longer than the
    // buffer is seen and dropped rather than read cut short.
    const ssize_t n = recvmsg(fd, &message, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Nothing waiting, no socket, or an error (a pending ICMP error is taken
    // off the socket by this call): nothing more to read in this pass.
    if (n < 0) return kNothingWaiting;
    // A slot's socket is tied to its interface; the broadcast socket is told
    // the interface by the kernel.
    unsigned ifIndex = socket == 0 ? 0 : state_.nics[socket - 1].ifIndex;
    if (socket == 0)
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          ifIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    *senderOnLink = SenderOnLink(state_, ifIndex, sender->sin_addr);
    if (n > kReceiveBufferSize) return 0;
    return static_cast<int>(n);
  }
}

void PosixSearchIo::CloseSockets() {
  for (int k = 0; k < 2; ++k) {
    setsockopt(state_.nicSockets[k], IPPROTO_IP, IP_DROP_MEMBERSHIP, &state_.memberships[k],
               sizeof state_.memberships[k]);
    CloseIfOpen(state_.nicSockets[k]);
  }
  CloseIfOpen(state_.broadcastSocket);
}

}  // namespace discovery
