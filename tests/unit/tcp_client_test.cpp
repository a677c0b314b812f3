// The TCP client on real sockets, inside a private network namespace.
#include "platform/tcp_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "netns_sandbox.h"

namespace {

using namespace std::chrono_literals;
using platform::TcpConnection;

platform::Deadline In(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

TEST(TcpConnection, AddressMustBeDottedDecimal) {
  // Refused before any socket is made, so no sandbox is needed.
  for (const char* address :
       {"", "abc", "10.1", "10.0.0", "010.0.0.1", "256.1.1.1", "1.2.3.4 ", "1.2.3.4\r\nX: y", "0x0a.0.0.1"}) {
    TcpConnection connection;
    EXPECT_FALSE(connection.Connect(address, 80, 100ms)) << address;
    EXPECT_EQ(connection.error(), EADDRNOTAVAIL) << address;
    EXPECT_FALSE(connection.SendAll("x", 1, In(100ms)));  // nothing to send on
  }
  TcpConnection connection;
  EXPECT_FALSE(connection.Connect(nullptr, 80, 100ms));
}

TEST(TcpConnection, FailedConnections) {
  RUN_IN_PRIVATE_NETNS([] {
    {
      TcpConnection connection;
      EXPECT_FALSE(connection.Connect("127.0.0.1", netns_sandbox::UnusedLoopbackPort(), 1000ms));
      EXPECT_EQ(connection.error(), ECONNREFUSED);
      EXPECT_FALSE(connection.SendAll("x", 1, In(100ms)));  // nothing to send on
    }
    {
      // The listener's queue is full, so the SYN goes unanswered.
      netns_sandbox::FullListener full;
      TcpConnection connection;
      EXPECT_FALSE(connection.Connect("127.0.0.1", full.port(), 200ms));
      EXPECT_EQ(connection.error(), ETIMEDOUT);
      EXPECT_TRUE(connection.TimedOut());
      EXPECT_FALSE(connection.SendAll("x", 1, In(100ms)));  // nothing to send on
    }
    {
      // Nothing routes to this address inside the sandbox.
      TcpConnection connection;
      EXPECT_FALSE(connection.Connect("192.0.2.1", 80, 200ms));
      EXPECT_EQ(connection.error(), ENETUNREACH);
    }
  });
}

TEST(TcpConnection, SendAndReceiveWithinTheDeadline) {
  RUN_IN_PRIVATE_NETNS([] {
    netns_sandbox::ServerScript script;
    script.answer = "hello";
    netns_sandbox::LoopbackServer server(script);
    TcpConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port(), 1000ms));
    const std::string request = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(connection.SendAll(request.data(), request.size(), In(2000ms)));
    std::string received;
    char buffer[64];
    ssize_t n;
    while ((n = connection.Receive(buffer, sizeof buffer, In(2000ms))) > 0) received.append(buffer, n);
    EXPECT_EQ(n, 0);  // the server ended the connection
    EXPECT_EQ(received, "hello");
    server.Finish();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], request);
  });
}

TEST(TcpConnection, SilentPeerRunsOutOfTime) {
  RUN_IN_PRIVATE_NETNS([] {
    netns_sandbox::ServerScript script;
    script.silent = true;
    netns_sandbox::LoopbackServer server(script);
    TcpConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", server.port(), 1000ms));
    ASSERT_TRUE(connection.SendAll("x\r\n\r\n", 5, In(1000ms)));
    char buffer[16];
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer, In(200ms)), -1);
    EXPECT_TRUE(connection.TimedOut());
    // A deadline that has passed already gives no wait at all.
    EXPECT_EQ(connection.Receive(buffer, sizeof buffer, In(-10ms)), -1);
    EXPECT_TRUE(connection.TimedOut());
  });
}

TEST(TcpConnection, SendingToAClosedPeerFailsWithoutASignal) {
  RUN_IN_PRIVATE_NETNS([] {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    TcpConnection connection;
    ASSERT_TRUE(connection.Connect("127.0.0.1", ntohs(address.sin_port), 1000ms));
    // The peer resets the connection.
    const int peer = ::accept(listener, nullptr, nullptr);
    const linger reset{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(peer);
    ::close(listener);

    // Without MSG_NOSIGNAL this would end the process with SIGPIPE.
    const std::string block(65536, 'z');
    bool failed = false;
    for (int i = 0; i < 50 && !failed; ++i) failed = !connection.SendAll(block.data(), block.size(), In(1000ms));
    EXPECT_TRUE(failed);
    EXPECT_TRUE(connection.error() == EPIPE || connection.error() == ECONNRESET) << connection.error();
    // Once the reset has been reported, a further send meets EPIPE.
    EXPECT_FALSE(connection.SendAll(block.data(), block.size(), In(1000ms)));
    EXPECT_EQ(connection.error(), EPIPE);
  });
}

}  // namespace
