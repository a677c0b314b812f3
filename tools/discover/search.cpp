/*
 * Runs the camera search in passes: send a probe burst when one is due, drain each socket, check
 * the timer and Cancel, then wait. The loop reaches the network only through the DiscoverIo
 * interface, which the second half implements with Linux sockets. Each datagram gets one verdict,
 * which the seen callback can pass to RecordDatagram to build the per-socket facts. The socket
 * class keeps its descriptors, interface indexes, destinations and facts in parallel lists, where
 * index 0 is the broadcast socket.
 */
#include "discover/search.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "discovery/discovery_reply.h"
#include "platform/bind_privilege.h"
#include "platform/clock.h"
#include "platform/trace.h"

using namespace model;

using namespace discovery;

namespace discover {
namespace {

// Shared by the sockets of a search. Setting done doesn't cut the pass short: the remaining
// sockets are still drained, and the loop ends after the wait.
struct PassState {
  bool done = false;
  bool tableFull = false;
};

// Stores the reply and turns the table's answer into a verdict. The entry index survives only for
// Stored and is -1 otherwise. The table gives no reason when it rejects a reply, so the text is
// parsed a second time to find one.
DatagramVerdict StoreAndJudge(DeviceTable& table, const char* buffer, int length, std::uint32_t sender, bool onLink,
                              int& entry) {
  entry = -1;
  switch (StoreReply(table, buffer, static_cast<size_t>(length), sender, onLink, &entry)) {
    case StoreResult::Stored:
      return DatagramVerdict::Stored;
    case StoreResult::Dropped:
      entry = -1;
      return DatagramVerdict::CrowdedOut;
    case StoreResult::Duplicate:
      entry = -1;
      return DatagramVerdict::Duplicate;
    case StoreResult::TableFull:
      entry = -1;
      return DatagramVerdict::TableFull;
    case StoreResult::Rejected:
      break;
  }
  entry = -1;
  const DatagramVerdict reason = ReplyTextVerdict(buffer, static_cast<size_t>(length));
  // The table refused it: a reason that says otherwise cannot stand.
  return reason == DatagramVerdict::Stored ? DatagramVerdict::Malformed : reason;
}

// Takes what waits on one socket, up to the pass's budget.
void DrainSocket(DeviceTable& table, DiscoverIo& io, int socket, PassState& pass,
                 const std::function<bool(int, const Arrival&)>& accept,
                 const std::function<void(const DatagramSeen&)>& seen,
                 const std::function<bool(const Arrival&)>& onLink) {
  // The budget keeps one busy socket from holding up the others, the timer and Cancel; what is
  // left waits for the next pass.
  for (int n = 0; n < kMaxReceivesPerPass; ++n) {
    char buffer[kReceiveBufferSize];
    std::memset(buffer, 0, sizeof buffer);
    DatagramSeen d{};
    d.socket = socket;
    d.entry = -1;
    const Received r = io.Receive(socket, buffer, d.arrival);
    if (r.status == ReceiveStatus::Nothing) return;
    // Tested before the length, because a TooLong result leaves the length at 0 and would
    // otherwise be reported as Empty.
    if (r.status == ReceiveStatus::TooLong)
      d.verdict = DatagramVerdict::TooLong;
    else if (r.length <= 0)
      d.verdict = DatagramVerdict::Empty;
    else if (accept && !accept(socket, d.arrival))
      d.verdict = DatagramVerdict::OtherInterface;
    else
      d.verdict = StoreAndJudge(table, buffer, r.length, d.arrival.sender.sin_addr.s_addr,
                                onLink && onLink(d.arrival), d.entry);
    if (seen) seen(d);
    // Only a full table stops the search. CrowdedOut doesn't, since a later reply that names its
    // own sender can still take a place.
    if (d.verdict == DatagramVerdict::TableFull) {
      pass.done = true;
      pass.tableFull = true;
      return;
    }
  }
}

}  // namespace

DiscoveryEnd RunDiscovery(DeviceTable& table, DiscoverIo& io, const std::atomic<bool>& cancel,
                          const std::function<bool(int socket, const Arrival&)>& accept,
                          const std::function<void(const DatagramSeen&)>& seen,
                          const std::function<bool(const Arrival&)>& onLink) {
  SearchSchedule schedule;
  PassState pass;
  DiscoveryEnd end;
  for (;;) {
    // One clock reading serves both the burst and the end timer, so the time spent draining cannot
    // make them disagree within a pass.
    const int now = io.Now();
    const SearchSchedule::Burst burst = schedule.BurstDue(now);
    if (burst != SearchSchedule::Burst::None) io.SendProbeBurst(burst == SearchSchedule::Burst::First);

    for (int socket = 0; socket < io.SocketCount(); ++socket) DrainSocket(table, io, socket, pass, accept, seen, onLink);

    // Checked after the drain, so replies already waiting in the last pass still count.
    if (schedule.EndReached(now)) pass.done = true;
    if (cancel.load()) {
      pass.done = true;
      end.cancelled = true;
    }
    // Also runs on the final pass, so even a search cancelled from the start waits once before its
    // sockets close.
    io.WaitForNextPass(kPassSleepMs);
    if (pass.done) break;
  }
  io.CloseSockets();
  end.tableFull = pass.tableFull;
  return end;
}

// Adds one datagram to the facts of its socket; an index without facts is ignored. The verdict is
// used directly as an array index, so it must be a real one, below kCount.
void RecordDatagram(SearchFacts& facts, const DatagramSeen& seen, const NetworkInterface* arrivalNic) {
  if (seen.socket < 0 || seen.socket >= static_cast<int>(facts.sockets.size())) return;
  SocketFacts& s = facts.sockets[static_cast<size_t>(seen.socket)];
  ++s.received;
  const int v = static_cast<int>(seen.verdict);
  ++s.verdicts[static_cast<size_t>(v)];
  const std::string sender = Dotted(seen.arrival.sender.sin_addr);
  auto& samples = s.samples[static_cast<size_t>(v)];
  // Keeps the first few different senders; a repeated sender raises the count but takes no sample
  // place.
  if (samples.size() < kSamplesPerVerdict && std::find(samples.begin(), samples.end(), sender) == samples.end())
    samples.push_back(sender);
  // Only listed cameras are compared with the subnets, and only when the arrival interface is
  // known. Unlike the samples above, these are not checked for repeats.
  if (seen.verdict == DatagramVerdict::Stored && arrivalNic != nullptr &&
      !InSubnetOf(*arrivalNic, seen.arrival.sender.sin_addr)) {
    ++s.otherSubnet;
    if (s.otherSubnetSamples.size() < kSamplesPerVerdict) s.otherSubnetSamples.push_back(sender);
  }
}

// --- Linux sockets --------------------------------------------------------------

namespace {

sockaddr_in Ipv4(const char* dotted, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, dotted, &a.sin_addr);
  return a;
}

// The FORCE variant may exceed the system's limit but needs a network administration capability.
// Without it the plain option is used, which the kernel caps at that limit.
void DeepenReceiveQueue(int fd, int bytes) {
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// Wrap the system call itself in the argument: errno is read right after it returns, before
// another call can change it.
int ErrnoOf(int result) { return result == 0 ? 0 : errno; }

}  // namespace

// Opens the broadcast socket and then one per chosen interface. A socket that fails to open is
// still added, as -1 with its errno, so that an index means the same socket in all four lists. The
// facts are held by reference and must outlive this object.
PosixDiscoverIo::PosixDiscoverIo(const std::vector<NetworkInterface>& chosen, SearchFacts& facts, int receiveQueueBytes)
    : facts_(facts) {
  facts_.sockets.clear();
  const int on = 1;

  SocketFacts broadcast;
  broadcast.label = "broadcast";
  broadcast.address = std::string(kBroadcastAddress) + ":80";
  const int b = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (b < 0) broadcast.openError = errno;
  if (b >= 0) {
    setsockopt(b, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The interface each reply arrived on.
    setsockopt(b, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    DeepenReceiveQueue(b, receiveQueueBytes);
  }
  fds_.push_back(b);
  // Zero tells Receive to take the interface from each datagram's packet information instead.
  ifIndexes_.push_back(0);
  destinations_.push_back(Ipv4(kBroadcastAddress, kDiscoveryPort));
  facts_.sockets.push_back(broadcast);

  int slot = 0;
  for (const NetworkInterface& nic : chosen) {
    SocketFacts f;
    f.label = nic.name;
    f.address = FirstAddressText(nic);
    platform::Trace("[NIC(%d)]%u:%s\n", slot + 1, nic.index,
                    nic.addresses.empty() ? "" : Dotted(nic.addresses.front().address).c_str());
    ++slot;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      f.openError = errno;
    } else {
      const int ttl = kMulticastTtl;
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
      DeepenReceiveQueue(fd, receiveQueueBytes);
      const int index = static_cast<int>(nic.index);
      const int off = 0;
      // Address reuse and the interface tie come before the bind, because they decide whether
      // several sockets may hold the same port.
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      f.tieError = ErrnoOf(setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index));
      // Limits delivery to groups this socket joined itself, rather than those joined by any
      // socket on the host.
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
      ip_mreqn out{};
      out.imr_ifindex = index;
      if (!nic.addresses.empty()) out.imr_address = nic.addresses.front().address;
      setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
      sockaddr_in any = Ipv4("0.0.0.0", kDiscoveryPort);
      {
        const platform::BindPrivilege privilege;  // raised for this bind alone
        // The errno is saved inside the scope, before the privilege object's destructor can make
        // calls of its own.
        f.bindError = ErrnoOf(bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any));
      }
      ip_mreqn join{};
      inet_pton(AF_INET, kReplyGroupAddress, &join.imr_multiaddr);
      join.imr_ifindex = index;
      f.joinError = ErrnoOf(setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join));
    }
    fds_.push_back(fd);
    ifIndexes_.push_back(nic.index);
    destinations_.push_back(Ipv4(kProbeGroupAddress, kDiscoveryPort));
    facts_.sockets.push_back(f);
  }
}

PosixDiscoverIo::~PosixDiscoverIo() { CloseSockets(); }

bool PosixDiscoverIo::AnySocket() const {
  for (const int fd : fds_)
    if (fd >= 0) return true;
  return false;
}

int PosixDiscoverIo::Now() { return platform::MillisecondsWithinMinute(); }

// poll skips negative descriptors, so sockets that failed to open need no filtering. Its result is
// not needed: a signal or an error just starts the next pass early.
void PosixDiscoverIo::WaitForNextPass(int ms) {
  std::vector<pollfd> fds;
  for (const int fd : fds_) fds.push_back({fd, POLLIN, 0});
  poll(fds.data(), fds.size(), ms);
}

void PosixDiscoverIo::SendProbeBurst(bool first) {
  for (size_t k = 0; k < fds_.size(); ++k) {
    SocketFacts& f = facts_.sockets[k];
    if (fds_[k] < 0) continue;
    const ssize_t sent = sendto(fds_[k], kDiscoveryProbe, kDiscoveryProbeLength, 0,
                                reinterpret_cast<const sockaddr*>(&destinations_[k]), sizeof destinations_[k]);
    if (sent < 0) {
      ++f.sendErrors;
      f.lastSendError = errno;
    } else {
      ++f.probesSent;
    }
    if (first && k > 0) platform::Trace("nicNum:%d, sendto:%d\n", static_cast<int>(k - 1), static_cast<int>(sent));
    // The broadcast socket is never bound, so the kernel picks its port at the first send; only
    // then can the port be reported.
    if (first && k == 0 && sent >= 0) {
      sockaddr_in local{};
      socklen_t length = sizeof local;
      if (getsockname(fds_[0], reinterpret_cast<sockaddr*>(&local), &length) == 0)
        f.address = std::string(kBroadcastAddress) + ":80 from port " + std::to_string(ntohs(local.sin_port));
    }
  }
}

// Takes one datagram without blocking. A bad index, a closed socket, an empty queue and a read
// error all come back as Nothing, which ends the drain of that socket for this pass.
Received PosixDiscoverIo::Receive(int socket, char* buffer, Arrival& arrival) {
  Received r;
  if (socket < 0 || socket >= static_cast<int>(fds_.size()) || fds_[static_cast<size_t>(socket)] < 0) return r;
  const int fd = fds_[static_cast<size_t>(socket)];
  for (;;) {
    // Built anew for each attempt, since recvmsg writes the actual name and control lengths back
    // into the message.
    iovec io{buffer, static_cast<size_t>(kReceiveBufferSize)};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &arrival.sender;
    message.msg_namelen = sizeof arrival.sender;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC reports a datagram's real length: one longer than the
    // buffer is seen and dropped rather than read cut short.
    const ssize_t n = recvmsg(fd, &message, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // An interface socket knows its interface already; the broadcast socket has 0 here and looks
    // it up in the control data below.
    arrival.ifIndex = ifIndexes_[static_cast<size_t>(socket)];
    if (n >= 0 && arrival.ifIndex == 0)
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
          in_pktinfo info;
          // Copied out because control data is not guaranteed to be aligned for the structure.
          std::memcpy(&info, CMSG_DATA(c), sizeof info);
          arrival.ifIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    if (socket > 0 && platform::TraceEnabled())
      platform::Trace("nicNum:%d, strRecvIP:%s\n", socket - 1, Dotted(arrival.sender.sin_addr).c_str());
    // Nothing waiting, or an error (a pending ICMP error is taken off the
    // socket by this call): nothing more to read in this pass.
    if (n < 0) return r;
    // A datagram that exactly fills the buffer is accepted; with 1024 bytes, the first length
    // refused is 1025.
    if (n > kReceiveBufferSize) {
      r.status = ReceiveStatus::TooLong;
      return r;
    }
    r.status = ReceiveStatus::Datagram;
    r.length = static_cast<int>(n);
    return r;
  }
}

// May be called repeatedly: closed descriptors become -1 and are skipped, so the destructor can
// follow RunDiscovery's own call. The lists keep their size, so socket numbers stay valid for the
// facts.
void PosixDiscoverIo::CloseSockets() {
  for (size_t k = 0; k < fds_.size(); ++k) {
    if (fds_[k] < 0) continue;
    if (k > 0) {
      ip_mreqn leave{};
      inet_pton(AF_INET, kReplyGroupAddress, &leave.imr_multiaddr);
      leave.imr_ifindex = static_cast<int>(ifIndexes_[k]);
      setsockopt(fds_[k], IPPROTO_IP, IP_DROP_MEMBERSHIP, &leave, sizeof leave);
    }
    close(fds_[k]);
    fds_[k] = -1;
  }
}

// Looks for a route that is up and has destination 0. The file gives its numbers in hexadecimal;
// if it cannot be opened, no line is read and the answer is false.
bool HasDefaultRoute() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    char name[64] = {};
    // Destination starts at 1, not 0, so an unparsed value never looks like a default route.
    unsigned destination = 1, gateway = 0, flags = 0;
    if (std::sscanf(line.c_str(), "%63s %x %x %x", name, &destination, &gateway, &flags) == 4 && destination == 0 &&
        (flags & 0x1) != 0)
      return true;
  }
  return false;
}

}  // namespace discover
