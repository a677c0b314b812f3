// norva-bind80: binds one UDP socket to port 80 for norva-search and
// norva-discover, and exits.  It is the only file of the utility that
// carries cap_net_bind_service, so that no process that loads a desktop
// toolkit, a plugin or the user's settings holds a privilege.
//
// The front end starts it with one end of a socket pair (AF_UNIX,
// SOCK_SEQPACKET) as descriptor 3 and sends one request over it: the bytes
// of a Port80Request (below) with the UDP socket to bind as the one
// descriptor in SCM_RIGHTS.  The helper checks everything it is given, binds
// the socket to port 80 of the address named and answers with a
// Port80Answer: the errno of the bind (0 when it is bound) or of the check
// that refused, and one line that names the refusal.
//
// It reads no environment, locale, file or command line, keeps no
// descriptor but the pair's, and binds nothing but what the front ends ask
// for: a UDP socket of the helper's own network namespace, tied to an
// interface, sharing its port with no one (neither SO_REUSEADDR nor
// SO_REUSEPORT), to UDP port 80 of 0.0.0.0.  So another local user gains
// nothing beyond a socket of their own on UDP port 80 the way the utility
// binds it: such a socket cannot share the port with the operator's, and
// whichever binds second is refused (EADDRINUSE), which the front ends say.
// Plain C++ on libc.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/port80_protocol.h"

namespace {

constexpr int kPairDescriptor = 3;
constexpr int kRequestWaitMs = 5000;

// Every descriptor but the pair's is closed.
void CloseAllBut(int keep) {
  if (syscall(SYS_close_range, 0u, static_cast<unsigned>(keep - 1), 0u) == 0 &&
      syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0u, 0u) == 0)
    return;
  const long last = sysconf(_SC_OPEN_MAX);
  for (long fd = 0; fd < (last > 0 ? last : 1024); ++fd)
    if (fd != keep) close(static_cast<int>(fd));
}

int Answer(int pair, int error, const char* why) {
  Port80Answer answer{};
  answer.error = error;
  strncpy(answer.text, why, sizeof answer.text - 1);
  send(pair, &answer, sizeof answer, MSG_NOSIGNAL);
  return error == 0 ? 0 : 1;
}

int SocketOption(int fd, int option, int& value) {
  socklen_t length = sizeof value;
  return getsockopt(fd, SOL_SOCKET, option, &value, &length);
}

// The cookie of the network namespace FD's socket belongs to; 0 when the
// kernel cannot tell.
uint64_t NamespaceCookie(int fd) {
  uint64_t cookie = 0;
  socklen_t length = sizeof cookie;
  if (getsockopt(fd, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &length) != 0) return 0;
  return cookie;
}

// True when FD's socket was made in the helper's own network namespace: a
// socket of another one would be bound where this host's rules were never
// looked at.
bool OfThisNamespace(int fd) {
  const int own = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (own < 0) return false;
  const uint64_t ours = NamespaceCookie(own);
  close(own);
  return ours != 0 && NamespaceCookie(fd) == ours;
}

// Checks the socket handed over and binds it; the errno and the line of the
// answer.
int CheckAndBind(int pair, int fd, in_addr address) {
  struct stat status{};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode))
    return Answer(pair, ENOTSOCK, "the descriptor handed over is not a socket");
  int domain = 0, type = 0, protocol = 0;
  if (SocketOption(fd, SO_DOMAIN, domain) != 0 || domain != AF_INET)
    return Answer(pair, EAFNOSUPPORT, "the socket handed over is not an IPv4 (AF_INET) socket");
  if (SocketOption(fd, SO_TYPE, type) != 0 || type != SOCK_DGRAM)
    return Answer(pair, EPROTOTYPE, "the socket handed over is not a datagram (SOCK_DGRAM) socket");
  if (SocketOption(fd, SO_PROTOCOL, protocol) != 0 || protocol != IPPROTO_UDP)
    return Answer(pair, EPROTONOSUPPORT, "the socket handed over is not a UDP socket");
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 || bound.sin_port != 0)
    return Answer(pair, EINVAL, "the socket handed over is already bound");
  if (!OfThisNamespace(fd))
    return Answer(pair, EXDEV, "the socket handed over is not of this network namespace");
  int reuseAddress = 1, reusePort = 1, tie = 0;
  if (SocketOption(fd, SO_REUSEADDR, reuseAddress) != 0 || reuseAddress != 0 ||
      SocketOption(fd, SO_REUSEPORT, reusePort) != 0 || reusePort != 0)
    return Answer(pair, ENOPROTOOPT, "the socket handed over would share the port (SO_REUSEADDR, SO_REUSEPORT)");
  if (SocketOption(fd, SO_BINDTOIFINDEX, tie) != 0 || tie <= 0)
    return Answer(pair, ENODEV, "the socket handed over is tied to no interface (SO_BINDTOIFINDEX)");
  if (address.s_addr != htonl(INADDR_ANY)) return Answer(pair, EADDRNOTAVAIL, "the address is not 0.0.0.0");
  sockaddr_in port80{};
  port80.sin_family = AF_INET;
  port80.sin_port = htons(80);
  port80.sin_addr = address;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&port80), sizeof port80) != 0) {
    const int error = errno;
    return Answer(pair, error, "bind to UDP port 80 failed");
  }
  return Answer(pair, 0, "bound to UDP port 80");
}

}  // namespace

int main() {
  // Started by hand (no pair at descriptor 3): say what it is and stop.
  int domain = 0, type = 0;
  if (SocketOption(kPairDescriptor, SO_DOMAIN, domain) != 0 || domain != AF_UNIX ||
      SocketOption(kPairDescriptor, SO_TYPE, type) != 0 || type != SOCK_SEQPACKET) {
    static const char kUsage[] =
        "norva-bind80: binds UDP port 80 for norva-search and norva-discover, which start it; "
        "it is not run by hand\n";
    if (write(STDERR_FILENO, kUsage, sizeof kUsage - 1) < 0) return 2;
    return 2;
  }
  CloseAllBut(kPairDescriptor);
  signal(SIGPIPE, SIG_IGN);
  const int pair = kPairDescriptor;

  pollfd wait{pair, POLLIN, 0};
  if (poll(&wait, 1, kRequestWaitMs) != 1) return Answer(pair, ETIMEDOUT, "no request came");
  Port80Request request{};
  iovec data{&request, sizeof request};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = recvmsg(pair, &message, MSG_CMSG_CLOEXEC);

  // The descriptors that came, whatever else is wrong with the request.
  int fds[2] = {-1, -1};
  int count = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t k = 0; k < n; ++k) {
      int fd;
      memcpy(&fd, CMSG_DATA(c) + k * sizeof(int), sizeof fd);
      if (count < 2) fds[count] = fd;
      ++count;
    }
  }
  if (got != static_cast<ssize_t>(sizeof request) || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 ||
      memcmp(request.magic, kPort80Magic, sizeof request.magic) != 0)
    return Answer(pair, EPROTO, "the request is not one this helper reads");
  if (count != 1) return Answer(pair, EBADF, "the request must hand over exactly one descriptor");
  in_addr address{};
  address.s_addr = request.address;
  return CheckAndBind(pair, fds[0], address);
}
