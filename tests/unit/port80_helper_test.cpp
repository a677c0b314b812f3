// The port-80 helper, the one file that carries cap_net_bind_service: each
// request it is handed, good or bad, and its answer.  The built helper runs
// for real, in a network namespace of the test's own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "netns_sandbox.h"
#include "platform/port80.h"
#include "platform/port80_protocol.h"
#include "support/descriptor_passing.h"

namespace {

// The result is in network byte order, so it goes unchanged into sin_addr and into the request's
// address field.
in_addr Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a;
}

// Asks the built helper with REQUEST and the descriptors FDS.
platform::Port80HelperAnswer Ask(const std::string& request, const std::vector<int>& fds) {
  const platform::Port80HelperAnswer asked =
      platform::AskPort80Helper(NORVA_BIND80_HELPER, request.data(), request.size(), fds);
  EXPECT_EQ(asked.startError, 0) << "cannot start " << NORVA_BIND80_HELPER << ": " << std::strerror(asked.startError);
  return asked;
}

std::string Request(const char* dotted) {
  Port80Request request{};
  std::memcpy(request.magic, kPort80Magic, sizeof request.magic);
  request.address = Address(dotted).s_addr;
  return std::string(reinterpret_cast<const char*>(&request), sizeof request);
}

int Udp() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

// A UDP socket as the front ends hand it over: tied to an interface (the
// sandbox's loopback, index 1), sharing its port with no one.
int TiedUdp() {
  const int fd = Udp();
  const int loopback = 1;
  setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &loopback, sizeof loopback);
  return fd;
}

// A tied UDP socket with socket option OPTION set to 1.
int TiedUdpWith(int option) {
  const int fd = TiedUdp();
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, option, &on, sizeof on);
  return fd;
}

// A tied UDP socket made in another network namespace, by a child that
// hands it back over a socket pair.
int TiedUdpOfAnotherNamespace() {
  int channel[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(1);
    const int fd = TiedUdp();
    const char byte = 1;
    _exit(fd >= 0 && platform::SendWithDescriptors(channel[1], &byte, 1, {fd}) ? 0 : 1);
  }
  close(channel[1]);
  const int fd = child > 0 ? test_support::ReceiveDescriptor(channel[0]) : -1;
  close(channel[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return fd;
}

// The port is left at 0, so the kernel picks one; the socket counts as bound all the same.
int BoundUdp() {
  const int fd = Udp();
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr = Address("127.0.0.1");
  bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any);
  return fd;
}

// An unbound socket gives 0. This also works for the IPv6 case, whose port lies at the same offset
// as sin_port, and for the AF_UNIX one, where the port keeps its initial 0.
int Port(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

// Every bad request gets its own errno and a line that names it; nothing is
// bound.  The helper binds only what the front ends ask for: an unbound UDP
// socket of its own network namespace, tied to an interface, sharing its
// port with no one, to 0.0.0.0.  So a local user cannot use it to take the
// operator's replies (a socket on this host's address with SO_REUSEADDR is
// matched before the operator's 0.0.0.0 socket) nor to bind in another
// namespace.
TEST(Port80Helper, RefusesAllButAnUnboundTiedUdpSocketOfItsOwnNamespace) {
  RUN_IN_PRIVATE_NETNS([] {
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    const struct {
      const char* what;
      std::function<std::vector<int>()> fds;
      std::string request;
      int error;
      const char* says;
    } cases[] = {
        {"a TCP socket", [] { return std::vector<int>{socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)}; },
         Request("0.0.0.0"), EPROTOTYPE, "not a datagram"},
        {"an AF_UNIX datagram socket", [] { return std::vector<int>{socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)}; },
         Request("0.0.0.0"), EAFNOSUPPORT, "not an IPv4"},
        {"an IPv6 UDP socket", [] { return std::vector<int>{socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0)}; },
         Request("0.0.0.0"), EAFNOSUPPORT, "not an IPv4"},
        {"a UDP-Lite socket",
         [] { return std::vector<int>{socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDPLITE)}; },
         Request("0.0.0.0"), EPROTONOSUPPORT, "not a UDP"},
        {"a bound UDP socket", [] { return std::vector<int>{BoundUdp()}; }, Request("0.0.0.0"), EINVAL,
         "already bound"},
        {"a pipe, not a socket", [&] { return std::vector<int>{pipeFds[0]}; }, Request("0.0.0.0"), ENOTSOCK,
         "not a socket"},
        {"SO_REUSEADDR set", [] { return std::vector<int>{TiedUdpWith(SO_REUSEADDR)}; }, Request("0.0.0.0"),
         ENOPROTOOPT, "would share the port"},
        {"SO_REUSEPORT set", [] { return std::vector<int>{TiedUdpWith(SO_REUSEPORT)}; }, Request("0.0.0.0"),
         ENOPROTOOPT, "would share the port"},
        {"a socket tied to no interface", [] { return std::vector<int>{Udp()}; }, Request("0.0.0.0"), ENODEV,
         "tied to no interface"},
        {"a socket of another network namespace", [] { return std::vector<int>{TiedUdpOfAnotherNamespace()}; },
         Request("0.0.0.0"), EXDEV, "not of this network namespace"},
        {"an address of this host", [] { return std::vector<int>{TiedUdp()}; }, Request("127.0.0.1"), EADDRNOTAVAIL,
         "not 0.0.0.0"},
        {"an address not of this host", [] { return std::vector<int>{TiedUdp()}; }, Request("192.0.2.7"), EADDRNOTAVAIL,
         "not 0.0.0.0"},
        {"no descriptor", [] { return std::vector<int>{}; }, Request("0.0.0.0"), EBADF, "exactly one"},
        {"two descriptors",
         [] {
           return std::vector<int>{Udp(), Udp()};
         },
         Request("0.0.0.0"), EBADF, "exactly one"},
        {"a request of another form", [] { return std::vector<int>{Udp()}; }, std::string("GET / HTTP/1.0\r\n"), EPROTO,
         "not one this helper reads"},
        {"a short request", [] { return std::vector<int>{Udp()}; }, Request("0.0.0.0").substr(0, 6), EPROTO,
         "not one this helper reads"},
    };
    for (const auto& c : cases) {
      const std::vector<int> fds = c.fds();
      // Kernels from 7.1 on have no UDP-Lite: there is no such socket to hand over.
      if (fds.size() == 1 && fds[0] < 0 && errno == EPROTONOSUPPORT && c.error == EPROTONOSUPPORT) continue;
      for (const int fd : fds) ASSERT_GE(fd, 0) << c.what << ": " << std::strerror(errno);
      const platform::Port80HelperAnswer outcome = Ask(c.request, fds);
      EXPECT_TRUE(outcome.answered) << c.what;
      EXPECT_EQ(outcome.answer.error, c.error) << c.what << ": " << outcome.answer.text;
      EXPECT_NE(std::string(outcome.answer.text).find(c.says), std::string::npos)
          << c.what << ": " << outcome.answer.text;
      EXPECT_EQ(outcome.exitStatus, 1) << c.what;
      for (const int fd : fds) {
        if (fd != pipeFds[0]) {
          EXPECT_NE(Port(fd), 80) << c.what;
          close(fd);
        }
      }
    }
    close(pipeFds[0]);
    close(pipeFds[1]);
  });
}

// An unbound UDP socket tied to an interface is bound to UDP port 80 of
// 0.0.0.0.  As root the helper needs no capability; otherwise it has none
// here and says so with the bind's own error.  A second such socket on the
// same interface is refused by the kernel (EADDRINUSE): whoever binds second
// learns that the port is taken, and neither can take the other's replies.
TEST(Port80Helper, BindsAnUnboundTiedUdpSocketToPort80) {
  RUN_IN_PRIVATE_NETNS([] {
    const int fd = TiedUdp();
    const platform::Port80HelperAnswer outcome = Ask(Request("0.0.0.0"), {fd});
    EXPECT_TRUE(outcome.answered);
    if (geteuid() != 0) {
      EXPECT_EQ(outcome.answer.error, EACCES);
      close(fd);
      return;
    }
    EXPECT_EQ(outcome.answer.error, 0) << outcome.answer.text;
    EXPECT_EQ(outcome.exitStatus, 0);
    EXPECT_EQ(Port(fd), 80);
    const int second = TiedUdp();
    const platform::Port80HelperAnswer taken = Ask(Request("0.0.0.0"), {second});
    EXPECT_EQ(taken.answer.error, EADDRINUSE) << taken.answer.text;
    EXPECT_NE(Port(second), 80);
    close(second);
    close(fd);
  });
}

// Started by hand, without the pair, it says what it is and binds nothing.
TEST(Port80Helper, StartedByHandSaysWhatItIs) {
  const std::string command = std::string(NORVA_BIND80_HELPER) + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  const int status = pclose(out);
  EXPECT_TRUE(read);
  EXPECT_NE(std::string(line).find("binds UDP port 80 for norva-search and norva-discover"), std::string::npos) << line;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
