// The search's own sockets on UDP port 80, on real sockets inside a private
// network namespace: they share the port with no one, and a port that
// another process holds is seen as such, with what holds it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "discovery/search_plan.h"
#include "netns_sandbox.h"
#include "platform/port80.h"

namespace {

in_addr Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a;
}

// The sandbox's loopback searched as the one interface.
discovery::SearchPlan LoopbackPlan() {
  discovery::SearchPlan plan;
  discovery::SearchInterface nic;
  nic.index = ::if_nametoindex("lo");
  nic.name = "lo";
  nic.address = Address("127.0.0.1");
  plan.interfaces = {nic};
  return plan;
}

// Binds a new UDP socket to ADDRESS:80, optionally tied to the loopback and
// with SO_REUSEADDR; the errno of the bind (0: bound), the socket in `fd`.
int BindPort80Socket(const char* address, bool tied, bool reuse, int& fd) {
  fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  const int lo = static_cast<int>(::if_nametoindex("lo"));
  if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (tied) ::setsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &lo, sizeof lo);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(80);
  a.sin_addr = Address(address);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : errno;
}

// With the search's socket on port 80, no other socket can join it there,
// whatever it asks: not one on this host's own address with SO_REUSEADDR
// (which the kernel would match before the search's 0.0.0.0 socket, taking
// every unicast reply), not one on 0.0.0.0.  A socket tied to another
// interface is no rival: it hears nothing that comes in by this one.
TEST(SearchSockets, ShareUdpPort80WithNoOne) {
  RUN_IN_PRIVATE_NETNS([] {
    const discovery::SearchPlan plan = LoopbackPlan();
    const auto io = discovery::OpenSearchSockets(plan);
    ASSERT_EQ(io->Facts().size(), 2u);
    ASSERT_EQ(io->Facts()[1].bindError, 0) << std::strerror(io->Facts()[1].bindError);
    EXPECT_FALSE(io->ReceivePortInUse());
    const struct {
      const char* what;
      const char* address;
      bool tied;
      bool reuse;
    } rivals[] = {
        {"this host's address with SO_REUSEADDR", "127.0.0.1", false, true},
        {"this host's address, tied, with SO_REUSEADDR", "127.0.0.1", true, true},
        {"0.0.0.0 with SO_REUSEADDR", "0.0.0.0", false, true},
        {"0.0.0.0 tied to the same interface", "0.0.0.0", true, false},
    };
    for (const auto& r : rivals) {
      int fd = -1;
      EXPECT_EQ(BindPort80Socket(r.address, r.tied, r.reuse, fd), EADDRINUSE) << r.what;
      ::close(fd);
    }
    io->CloseSockets();
  });
}

// A port that another process took first is no missing permission: the
// search says it is in use, and names the process, its program and its
// user as far as this user may see them.
TEST(SearchSockets, APortHeldByAnotherProcessIsSeenAsInUse) {
  RUN_IN_PRIVATE_NETNS([] {
    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
      int fd = -1;
      const char bound = BindPort80Socket("0.0.0.0", true, false, fd) == 0 ? '1' : '0';
      if (::write(ready[1], &bound, 1) != 1) _exit(1);
      ::pause();
      _exit(0);
    }
    ::close(ready[1]);
    char bound = 0;
    ASSERT_EQ(::read(ready[0], &bound, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(bound, '1');

    const discovery::SearchPlan plan = LoopbackPlan();
    const auto io = discovery::OpenSearchSockets(plan);
    EXPECT_EQ(io->Facts()[1].bindError, EADDRINUSE);
    EXPECT_TRUE(io->ReceivePortInUse());
    EXPECT_FALSE(io->ReceivePortRefused());
    const platform::Port80Holder holder = platform::FindPort80Holder();
    std::string program;
    std::ifstream(std::string("/proc/") + std::to_string(squatter) + "/comm") >> program;
    EXPECT_TRUE(holder.found);
    EXPECT_EQ(holder.pid, squatter);
    EXPECT_EQ(holder.program, program);
    EXPECT_EQ(holder.uid, ::geteuid());
    const passwd* self = ::getpwuid(::geteuid());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(holder.user, self->pw_name);
    io->CloseSockets();
    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);

    // Once the port is free again, nothing else holds it: this process's own
    // sockets do not count.
    const auto again = discovery::OpenSearchSockets(plan);
    EXPECT_EQ(again->Facts()[1].bindError, 0);
    EXPECT_FALSE(platform::FindPort80Holder().found);
    again->CloseSockets();
  });
}

}  // namespace
