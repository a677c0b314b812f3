#include "probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "datagram.h"
#include "text.h"

namespace camsim {
namespace {

constexpr const char kProbe[] = "system.id\r\n";
constexpr int kMaxPrinted = 100000;

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool ParseEndpoint(const std::string& text, sockaddr_in& out) {
  out = {};
  out.sin_family = AF_INET;
  std::string host = text;
  const size_t colon = text.find(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    // At most five digits reach stol, so it cannot throw; what is left to refuse is 65536 to
    // 99999.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    const long p = std::stol(port);
    if (p > 65535) return false;
    out.sin_port = htons(uint16_t(p));
  }
  return ParseAddress(host, out.sin_addr);
}

// Hundreds of cameras answer at once: room for all their replies.
void SetLargeReceiveBuffer(int fd) {
  int size = 4 << 20;
  // SO_RCVBUFFORCE may exceed the system's limit but needs CAP_NET_ADMIN; without it the plain
  // option asks for the same 4 MiB and the kernel caps it.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Prints every datagram that waits on fd; returns how many there were.
int Drain(int fd, const char* via, int& printed) {
  int count = 0;
  for (;;) {
    // Static storage keeps 64 KiB off the stack. The contents last only until the next receive, so
    // a line is printed before the loop goes on.
    static char buf[65536];
    const ReceivedDatagram received = ReceiveDatagram(fd, buf, sizeof buf, MSG_TRUNC);
    const ssize_t len = received.length;
    if (len < 0) return count;
    const sockaddr_in& from = received.from;
    const in_addr dest = received.to;
    ++count;
    // The limit spans both sockets, since the caller passes one counter; datagrams beyond it are
    // still taken and counted.
    if (printed < kMaxPrinted) {
      ++printed;
      // Long datagrams are shown by their first bytes only.
      const size_t shown = std::min<size_t>(size_t(len), 256);
      std::printf("reply from=%s to=%s via=%s len=%zd data=\"%s\"%s\n", EndpointText(from).c_str(),
                  AddressText(dest).c_str(), via, len, Escape(std::string(buf, shown)).c_str(),
                  shown < size_t(len) ? " (cut)" : "");
    }
  }
}

}  // namespace

int RunProbe(const ProbeOptions& o) {
  int one = 1, zero = 0;
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    std::perror("norva-camsim: socket");
    return 1;
  }
  setsockopt(s, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  SetLargeReceiveBuffer(s);
  if (!o.bind.empty()) {
    sockaddr_in local{};
    if (!ParseEndpoint(o.bind, local)) {
      std::fprintf(stderr, "norva-camsim: bad --bind %s\n", o.bind.c_str());
      return 2;
    }
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      std::fprintf(stderr, "norva-camsim: bind %s: %s\n", o.bind.c_str(), std::strerror(errno));
      return 1;
    }
  }
  sockaddr_in dest{};
  dest.sin_family = AF_INET;
  dest.sin_port = htons(80);
  const char* how = "";
  switch (o.target) {
    case ProbeOptions::Target::Broadcast:
      setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
      dest.sin_addr.s_addr = htonl(INADDR_BROADCAST);
      how = "broadcast";
      break;
    case ProbeOptions::Target::Unicast:
      if (!ParseAddress(o.to, dest.sin_addr)) {
        std::fprintf(stderr, "norva-camsim: bad address %s\n", o.to.c_str());
        return 2;
      }
      how = "unicast";
      break;
    case ProbeOptions::Target::Multicast: {
      // Here the option names the local interface to send from, not a destination; the group is
      // fixed below.
      in_addr ifaddr{};
      if (!ParseAddress(o.to, ifaddr)) {
        std::fprintf(stderr, "norva-camsim: bad interface address %s\n", o.to.c_str());
        return 2;
      }
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_IF, &ifaddr, sizeof ifaddr);
      int ttl = 32;
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
      setsockopt(s, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
      inet_pton(AF_INET, "239.0.255.255", &dest.sin_addr);
      how = "multicast";
      break;
    }
    case ProbeOptions::Target::None:
      std::fprintf(stderr, "norva-camsim: probe needs --broadcast, --to ADDR or --multicast IFADDR\n");
      return 2;
  }

  int g = -1;
  if (!o.listenGroup.empty()) {
    ip_mreq m{};
    if (!ParseAddress(o.listenGroup, m.imr_interface)) {
      std::fprintf(stderr, "norva-camsim: bad --listen-group %s\n", o.listenGroup.c_str());
      return 2;
    }
    inet_pton(AF_INET, "239.0.255.254", &m.imr_multiaddr);
    g = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(80);
    // Binding to the group address rather than to the wildcard keeps unicast datagrams for port 80
    // out of this socket, so the via=group lines hold group traffic.
    group.sin_addr = m.imr_multiaddr;
    setsockopt(g, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    setsockopt(g, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
    // With IP_MULTICAST_ALL off, only memberships of this socket count, so joins made by other
    // programs bring nothing in.
    setsockopt(g, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
    SetLargeReceiveBuffer(g);
    if (g < 0 || bind(g, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0 ||
        setsockopt(g, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
      std::fprintf(stderr, "norva-camsim: cannot listen to 239.0.255.254:80 on %s: %s\n", o.listenGroup.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }

  // One probe, then listen for a bounded time.
  const ssize_t sent = sendto(s, kProbe, sizeof kProbe - 1, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
  if (sent != ssize_t(sizeof kProbe - 1)) {
    std::fprintf(stderr, "norva-camsim: sendto %s: %s\n", AddressText(dest.sin_addr).c_str(), std::strerror(errno));
    return 1;
  }
  sockaddr_in local{};
  socklen_t len = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  std::printf("probe %s to=%s from=%s\n", how, EndpointText(dest).c_str(), EndpointText(local).c_str());
  std::fflush(stdout);

  int total = 0, printed = 0;
  // A fixed deadline, so a stream of replies cannot extend the wait: with 1500 ms and a reply
  // after 400, the next poll gets at most about 1100.
  const int64_t end = NowMs() + o.waitMs;
  for (int64_t now = NowMs(); now < end; now = NowMs()) {
    pollfd p[2] = {{s, POLLIN, 0}, {g, POLLIN, 0}};
    const int n = poll(p, g >= 0 ? 2 : 1, int(end - now));
    // An interrupted poll leaves revents at their initial 0, so nothing is drained and the loop
    // polls again with the time left.
    if (n < 0 && errno != EINTR) break;
    if (p[0].revents & POLLIN) total += Drain(s, "unicast", printed);
    if (g >= 0 && (p[1].revents & POLLIN)) total += Drain(g, "group", printed);
  }
  std::printf("replies=%d\n", total);
  close(s);
  if (g >= 0) close(g);
  return 0;
}

}  // namespace camsim
