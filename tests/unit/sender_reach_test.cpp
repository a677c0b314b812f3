// A reply's reach, from the socket it came in by to the camera connection, on
// real sockets inside a private network namespace: the search's own sockets
// (OpenSearchSockets) hear replies from three senders on the loopback, and
// the plan's camera exchange then connects to each as the front ends do.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "camera/camera_exchange.h"
#include "discovery/search_plan.h"
#include "model/device_table.h"
#include "netns_sandbox.h"

namespace {

using namespace std::chrono_literals;
using model::SenderReach;

in_addr Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a;
}

// Puts ADDRESS/32 on the sandbox's loopback as the label lo:N.
bool AddLoopbackAddress(int n, const char* address) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "lo:%d", n);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = Address(address);
  std::memcpy(&request.ifr_addr, &a, sizeof a);
  bool ok = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
  a.sin_addr.s_addr = htonl(0xffffffffu);
  std::memcpy(&request.ifr_netmask, &a, sizeof a);
  ok = ok && ::ioctl(fd, SIOCSIFNETMASK, &request) == 0;
  ::close(fd);
  return ok;
}

// Sends REPLY from ADDRESS to UDP port 80 of the same address.
bool SendReplyFrom(const char* address, const std::string& reply) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = Address(address);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  a.sin_port = htons(80);
  ok = ok && ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
                 static_cast<ssize_t>(reply.size());
  ::close(fd);
  return ok;
}

// How the client end of an accepted connection was set up: it is a socket
// of this very process, found by its address among /proc/self/fd.
struct ClientSide {
  bool found = false;
  int dontRoute = -1;
  int boundIfIndex = -1;
};

ClientSide ClientSideOf(int accepted) {
  ClientSide side;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  if (::getpeername(accepted, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return side;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return side;
  while (const dirent* e = ::readdir(fds)) {
    const int fd = std::atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == accepted) continue;
    sockaddr_in local{};
    length = sizeof local;
    int type = 0;
    socklen_t typeLength = sizeof type;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        local.sin_port != peer.sin_port || local.sin_addr.s_addr != peer.sin_addr.s_addr ||
        ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) != 0 || type != SOCK_STREAM)
      continue;
    socklen_t n = sizeof side.dontRoute;
    ::getsockopt(fd, SOL_SOCKET, SO_DONTROUTE, &side.dontRoute, &n);
    n = sizeof side.boundIfIndex;
    ::getsockopt(fd, SOL_SOCKET, SO_BINDTOIFINDEX, &side.boundIfIndex, &n);
    side.found = true;
    break;
  }
  ::closedir(fds);
  return side;
}

std::string Reply(const char* address) { return std::string("system.id=TK-S10(") + address + "/24)&200 OK\r\n"; }

// Each reach leads to its own connection path.  A sender in the subnet of the
// searched interface is connected to as a directly connected host by that
// interface (SO_DONTROUTE): no gateway may carry the password.  A sender in
// an allowed subnet is connected to by that interface too, but through its
// routes, so a camera behind a router can be reached.  Any other sender gets
// no connection.  The reach is the one the search's sockets judged, carried
// through the table to the connection: were it narrowed to "on the link or
// not" anywhere on the way, the allowed subnet's camera would get
// SO_DONTROUTE and could not be reached behind a gateway.
TEST(SenderReach, EachReachHasItsConnectionPath) {
  RUN_IN_PRIVATE_NETNS([] {
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    const struct {
      const char* sender;
      SenderReach reach;
      bool connected;
      int dontRoute;
    } cases[] = {
        {"10.93.0.5", SenderReach::OnLink, true, 1},
        {"10.94.0.5", SenderReach::AllowedSubnet, true, 0},
        {"10.95.0.5", SenderReach::NotOnLink, false, -1},
    };
    int label = 1;
    for (const auto& c : cases) ASSERT_TRUE(AddLoopbackAddress(label++, c.sender)) << c.sender;

    // The loopback is searched as if it were the camera NIC 10.93.0.1/24; the
    // operator allowed 10.94.0.0/24.
    discovery::SearchPlan plan;
    discovery::SearchInterface nic;
    nic.index = lo;
    nic.name = "lo";
    nic.address = Address("10.93.0.1");
    plan.interfaces = {nic};
    platform::Ipv4AddressRow nicRow{};
    nicRow.ifIndex = lo;
    nicRow.address = Address("10.93.0.1");
    nicRow.prefixLength = 24;
    nicRow.upAndRunning = true;
    plan.localAddresses = {nicRow};
    plan.allowedSubnets = {{Address("10.94.0.0"), 24}};

    const auto io = discovery::OpenSearchSockets(plan);
    ASSERT_EQ(io->Facts().size(), 2u);
    ASSERT_EQ(io->Facts()[1].bindError, 0) << std::strerror(io->Facts()[1].bindError);
    for (const auto& c : cases) ASSERT_TRUE(SendReplyFrom(c.sender, Reply(c.sender))) << c.sender;
    model::DeviceTable table{};
    int stored = 0;
    discovery::SearchHooks hooks;
    hooks.seen = [&stored](const discovery::DatagramSeen& seen) {
      if (seen.verdict == discovery::DatagramVerdict::Stored) ++stored;
    };
    hooks.stop = [&stored] { return stored == 3; };
    discovery::Discover(plan, *io, table, hooks);
    io->CloseSockets();
    ASSERT_EQ(stored, 3);

    for (const auto& c : cases) {
      int row = -1;
      for (int i = 0; i < model::kMaxDevices; ++i)
        if (table.entries[i].inUse != 0 && std::strcmp(table.entries[i].ipAddress, c.sender) == 0) row = i;
      ASSERT_GE(row, 0) << c.sender;
      EXPECT_EQ(table.entries[row].senderReach, c.reach) << c.sender;
      EXPECT_EQ(table.entries[row].arrivalIfIndex, lo) << c.sender;

      std::mutex mutex;
      ClientSide client;
      netns_sandbox::ServerScript script;
      script.address = INADDR_ANY;
      script.answer = "HTTP/1.1 200 OK\r\n\r\nsystem.software.revision=1.0&200 OK";
      script.accepted = [&](int connection) {
        const ClientSide side = ClientSideOf(connection);
        std::lock_guard<std::mutex> lock(mutex);
        client = side;
      };
      netns_sandbox::LoopbackServer server(script);
      camera::CameraExchangeLimits limits;
      limits.port = server.port();
      limits.connectTimeout = 500ms;
      limits.answerTimeout = 2000ms;
      plan.conversation = camera::HttpConversation(limits);
      int passwordReads = 0;
      plan.readPassword = [&passwordReads] {
        ++passwordReads;
        return std::string("secret");
      };
      char value[16] = "keep";
      const auto report = discovery::PlanExchange(plan)(camera::CameraTargetOf(table, row), "system.software.revision",
                                                        value, sizeof value);
      server.Finish();
      EXPECT_FALSE(report.has_value()) << c.sender;
      EXPECT_EQ(server.accepted(), c.connected ? 1 : 0) << c.sender;
      EXPECT_EQ(passwordReads, c.connected ? 1 : 0) << c.sender;
      EXPECT_STREQ(value, c.connected ? "1.0" : "keep") << c.sender;
      if (!c.connected) continue;
      std::lock_guard<std::mutex> lock(mutex);
      ASSERT_TRUE(client.found) << c.sender;
      EXPECT_EQ(client.boundIfIndex, static_cast<int>(lo)) << c.sender << ": tied to the interface";
      EXPECT_EQ(client.dontRoute != 0, c.dontRoute != 0) << c.sender << ": SO_DONTROUTE";
    }
  });
}

}  // namespace
