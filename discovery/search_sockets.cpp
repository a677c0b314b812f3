#include "discovery/search_sockets.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "discovery/discovery_reply.h"
#include "platform/clock.h"
#include "platform/network_interfaces.h"
#include "platform/port80.h"
#include "platform/trace.h"

namespace discovery {

namespace {

sockaddr_in Ipv4(const char* dotted, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

// Replies that arrive together wait in the receive queue until the pass
// loop drains it: ask for a queue deep enough for 255 cameras answering at
// once.  Without CAP_NET_ADMIN the kernel caps it at net.core.rmem_max
// (212,992 bytes on a stock system), which the draining copes with.
void DeepenReceiveQueue(int fd, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int ErrnoOf(int result) { return result == 0 ? 0 : errno; }

// Non-blocking, and never inherited by a program the utility starts.
int OpenUdpSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

PosixDiscoveryIo::PosixDiscoveryIo(const std::vector<SearchInterface>& interfaces, SenderReachTest reachOf,
                                   int receiveQueueBytes, bool broadcastByInterface)
    : reachOf_(std::move(reachOf)), broadcastByInterface_(broadcastByInterface) {
  const int on = 1;

  SocketFacts broadcast;
  broadcast.label = "broadcast";
  broadcast.address = std::string(kBroadcastAddress) + ":80";
  broadcast.sentByInterfaces = broadcastByInterface;
  // With the broadcast sent by each interface's socket, this one is not
  // needed: it would send by the default route alone, or not at all.
  const int b = broadcastByInterface ? -1 : OpenUdpSocket();
  if (b < 0 && !broadcastByInterface) broadcast.openError = errno;
  if (b >= 0) {
    setsockopt(b, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The interface each datagram came in by.
    setsockopt(b, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    DeepenReceiveQueue(b, receiveQueueBytes);
  }
  fds_.push_back(b);
  ifIndexes_.push_back(0);
  destinations_.push_back(Ipv4(kBroadcastAddress, kDiscoveryPort));
  facts_.push_back(broadcast);

  for (const SearchInterface& nic : interfaces) {
    SocketFacts f;
    f.label = nic.name;
    f.address = nic.addressText;
    const int fd = OpenUdpSocket();
    if (fd < 0) {
      f.openError = errno;
    } else {
      const int ttl = kMulticastTtl;
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
      // Tied to its interface, the socket's limited broadcast leaves by that
      // interface, with or without a default route.
      if (broadcastByInterface) setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
      DeepenReceiveQueue(fd, receiveQueueBytes);
      if (nic.index != 0) {
        const int index = static_cast<int>(nic.index);
        const int off = 0;
        f.tieError = ErrnoOf(setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index));
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
        // The interface alone: the kernel takes the source address it has
        // when each probe leaves, so a NIC whose address changes in the
        // search still sends the multicast.
        ip_mreqn out{};
        out.imr_ifindex = index;
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
        // Tied to its interface, the socket shares port 80 with the other
        // interfaces' sockets without SO_REUSEADDR; with it, a socket of
        // another user bound to this host's address could take the replies.
        // A socket that could not be tied would hold the port on every
        // interface: it is not bound at all.
        f.bindError = f.tieError != 0 ? f.tieError : platform::BindPort80(fd);
        ip_mreqn join{};
        inet_pton(AF_INET, kReplyGroupAddress, &join.imr_multiaddr);
        join.imr_ifindex = index;
        f.joinError = ErrnoOf(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join));
      }
    }
    fds_.push_back(fd);
    ifIndexes_.push_back(nic.index);
    destinations_.push_back(Ipv4(kProbeGroupAddress, kDiscoveryPort));
    facts_.push_back(f);
  }
}

PosixDiscoveryIo::~PosixDiscoveryIo() { CloseSockets(); }

bool PosixDiscoveryIo::AnySocket() const {
  for (const int fd : fds_)
    if (fd >= 0) return true;
  return false;
}

bool PosixDiscoveryIo::ReceivePortRefused() const {
  for (size_t k = 1; k < facts_.size(); ++k)
    if (ifIndexes_[k] != 0 && (facts_[k].bindError == EACCES || facts_[k].bindError == EPERM)) return true;
  return false;
}

bool PosixDiscoveryIo::ReceivePortInUse() const {
  for (size_t k = 1; k < facts_.size(); ++k)
    if (ifIndexes_[k] != 0 && facts_[k].bindError == EADDRINUSE) return true;
  return false;
}

int PosixDiscoveryIo::BroadcastSendError() const {
  return !facts_.empty() && facts_[0].sendErrors > 0 ? facts_[0].lastSendError : 0;
}

int PosixDiscoveryIo::Now() { return platform::MillisecondsWithinMinute(); }

// The pace of the passes, woken early by a datagram so that a queue is
// drained as it fills.  A socket that could not be created (-1) is passed
// over by poll; with none at all this is a plain sleep.  An interrupted wait
// only makes the next pass come a little early.
void PosixDiscoveryIo::WaitForNextPass(int ms) {
  std::vector<pollfd> fds;
  for (const int fd : fds_) fds.push_back({fd, POLLIN, 0});
  poll(fds.data(), fds.size(), ms);
}

ssize_t PosixDiscoveryIo::SendProbe(size_t socket, const sockaddr_in& destination, int& counter) {
  SocketFacts& f = facts_[socket];
  const ssize_t sent = sendto(fds_[socket], kDiscoveryProbe, kDiscoveryProbeLength, 0,
                              reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent < 0) {
    ++f.sendErrors;
    f.lastSendError = errno;
  } else {
    ++counter;
  }
  return sent;
}

void PosixDiscoveryIo::SendProbeBurst(bool first) {
  for (size_t k = 0; k < fds_.size(); ++k) {
    SocketFacts& f = facts_[k];
    ssize_t sent = -1;
    // An interface socket that is tied to no link (an empty slot, or an
    // interface gone before the tie) stays silent, so that no reply can
    // come to it.
    const bool untied = k > 0 && (ifIndexes_[k] == 0 || f.tieError != 0);
    if (fds_[k] >= 0 && !untied) {
      // destinations_[0] is the limited broadcast.
      if (k > 0 && broadcastByInterface_) SendProbe(k, destinations_[0], f.broadcastsSent);
      sent = SendProbe(k, destinations_[k], f.probesSent);
    }
    if (first && k > 0) platform::Trace("nicNum:%d, sendto:%d\n", static_cast<int>(k - 1), static_cast<int>(sent));
    if (first && k == 0 && sent >= 0) {
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (getsockname(fds_[0], reinterpret_cast<sockaddr*>(&local), &length) == 0)
        f.address = std::string(kBroadcastAddress) + ":80 from port " + std::to_string(ntohs(local.sin_port));
    }
  }
}

Received PosixDiscoveryIo::Receive(int socket, char* buffer, Arrival& arrival) {
  Received r;
  if (socket < 0 || socket >= static_cast<int>(fds_.size())) return r;
  const int fd = fds_[static_cast<size_t>(socket)];
  for (;;) {
    iovec data{buffer, static_cast<size_t>(kReceiveBufferSize)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &arrival.sender;
    message.msg_namelen = sizeof arrival.sender;
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC reports a datagram's real length: one longer than the
    // buffer is seen and dropped rather than read cut short.
    const ssize_t n = fd >= 0 ? recvmsg(fd, &message, MSG_TRUNC | MSG_DONTWAIT) : -1;
    if (n < 0 && errno == EINTR) continue;
    // An interface socket is tied to its interface; the broadcast socket is
    // told the interface by the kernel.
    arrival.ifIndex = ifIndexes_[static_cast<size_t>(socket)];
    if (n >= 0 && socket == 0)
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          arrival.ifIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    // Nothing waiting, no socket, or an error (a pending ICMP error is taken
    // off the socket by this call): nothing more to read in this pass.
    if (n < 0) return r;
    // What was read, and from whom; an empty poll traces nothing.
    if (socket > 0 && platform::TraceEnabled())
      platform::Trace("nicNum:%d, strRecvIP:%s\n", socket - 1,
                      platform::DottedAddress(arrival.sender.sin_addr).c_str());
    arrival.senderReach = reachOf_ ? reachOf_(arrival.ifIndex, arrival.sender.sin_addr) : model::SenderReach::NotOnLink;
    if (n > kReceiveBufferSize) {
      r.status = ReceiveStatus::TooLong;
      return r;
    }
    r.status = ReceiveStatus::Datagram;
    r.length = static_cast<int>(n);
    return r;
  }
}

void PosixDiscoveryIo::CloseSockets() {
  for (size_t k = 0; k < fds_.size(); ++k) {
    if (fds_[k] < 0) continue;
    if (k > 0 && ifIndexes_[k] != 0) {
      ip_mreqn leave{};
      inet_pton(AF_INET, kReplyGroupAddress, &leave.imr_multiaddr);
      leave.imr_ifindex = static_cast<int>(ifIndexes_[k]);
      setsockopt(fds_[k], IPPROTO_IP, IP_DROP_MEMBERSHIP, &leave, sizeof leave);
    }
    close(fds_[k]);
    fds_[k] = -1;
  }
}

}  // namespace discovery
