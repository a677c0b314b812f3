// Real-socket tests without touching the machine's network: the test body
// runs in a forked child that has a network namespace of its own, in which
// only the loopback interface exists (brought up here).  Everything the body
// sends stays inside that namespace, which vanishes with the child.
//
//   TEST(Something, OnRealSockets) {
//     RUN_IN_PRIVATE_NETNS([] { ... EXPECT_...; });
//   }
//
// The child's failures are printed by the child and fail the test in the
// parent.  Without the right to create a namespace (not root) the test is
// skipped.  A child that outlives its time limit is killed by its id.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace netns_sandbox {

enum class Outcome { Passed, Failed, Unavailable, TimedOut };

constexpr int kExitUnavailable = 77;

// Sets IFF_UP on `lo` of the calling process's namespace.
inline bool BringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

// Runs `body` in a forked child inside a new network namespace.
inline Outcome RunInPrivateNetwork(const std::function<void()>& body,
                                   std::chrono::seconds limit = std::chrono::seconds(60)) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) return Outcome::Failed;
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(kExitUnavailable);
    if (!BringLoopbackUp()) {
      std::fprintf(stderr, "netns sandbox: cannot bring lo up: %s\n", std::strerror(errno));
      ::_exit(2);
    }
    int code = 0;
    try {
      body();
      code = ::testing::Test::HasFailure() ? 1 : 0;
    } catch (...) {
      std::fprintf(stderr, "netns sandbox: the test body threw\n");
      code = 3;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return Outcome::Failed;
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return Outcome::TimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) return Outcome::Failed;
  if (WEXITSTATUS(status) == kExitUnavailable) return Outcome::Unavailable;
  return WEXITSTATUS(status) == 0 ? Outcome::Passed : Outcome::Failed;
}

// A TCP server on 127.0.0.1 of the sandbox (or another address of it), on a
// port the kernel picks.  It serves up to `connections` connections one after
// another with the same script, records every request's bytes and then
// answers as told.
struct ServerScript {
  bool silent = false;   // accept, read the request, never answer
  std::string answer{};  // sent after the request
  // When set, the answer to each request is made from the request's bytes.
  std::function<std::string(const std::string& request)> respond{};
  size_t chunkSize = 0;          // 0: the answer in one send
  int chunkDelayMs = 0;          // pause before each chunk
  bool closeAfterAnswer = true;  // false: keep the connection open until the client closes it
  int connections = 1;
  std::uint16_t port = 0;  // 0: a port the kernel picks
  std::uint32_t address = INADDR_LOOPBACK;  // host byte order; INADDR_ANY: every address
  // Called on the server's thread with each connection as it is accepted,
  // before its request is read.
  std::function<void(int connection)> accepted{};
};

class LoopbackServer {
 public:
  explicit LoopbackServer(ServerScript script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(script_.address);
    address.sin_port = htons(script_.port);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
      ADD_FAILURE() << "loopback server: " << std::strerror(errno);
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
  }

  std::uint16_t port() const { return port_; }
  // Waits (bounded) until the server has finished its connections.
  void Finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int accepted() const { return accepted_; }
  // The client closed the connection before the whole answer was sent.
  bool clientLeftEarly() const { return clientLeftEarly_; }

 private:
  static bool WaitReadable(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, ms) > 0;
  }

  void Serve() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int served = 0; served < script_.connections; ++served) {
      int fd = -1;
      while (fd < 0 && std::chrono::steady_clock::now() < until) {
        if (stop_ && !WaitReadable(listener_, 0)) return;
        if (WaitReadable(listener_, 20)) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      }
      if (fd < 0) return;
      ++accepted_;
      if (script_.accepted) script_.accepted(fd);
      ServeOne(fd, until);
      ::close(fd);
    }
  }

  void ServeOne(int fd, std::chrono::steady_clock::time_point until) {
    // The request: everything up to a blank line, plus what follows at once.
    std::string request;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
      const bool complete = request.find("\r\n\r\n") != std::string::npos;
      if (!WaitReadable(fd, complete ? 100 : 20)) {
        if (complete) break;
        continue;
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(request);
    }
    if (!script_.silent) {
      const std::string answer = script_.respond ? script_.respond(request) : script_.answer;
      const size_t chunk = script_.chunkSize ? script_.chunkSize : answer.size();
      for (size_t at = 0; at < answer.size() && std::chrono::steady_clock::now() < until; at += chunk) {
        if (script_.chunkDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(script_.chunkDelayMs));
        const std::string piece = answer.substr(at, chunk);
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(piece.size())) {
          clientLeftEarly_ = true;
          return;
        }
      }
      if (script_.closeAfterAnswer) return;
    }
    // Keep the connection until the client closes it.
    while (std::chrono::steady_clock::now() < until) {
      if (!WaitReadable(fd, 20)) continue;
      if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
    }
  }

  ServerScript script_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<bool> clientLeftEarly_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A port of 127.0.0.1 on which nobody listens.
inline std::uint16_t UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A listener on 127.0.0.1 whose accept queue is full: a further connection
// attempt gets no answer to its SYN and waits until its time runs out.
class FullListener {
 public:
  FullListener() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // One connection that is never accepted fills the queue.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      ADD_FAILURE() << "filler connection: " << std::strerror(errno);
  }
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace netns_sandbox

#define RUN_IN_PRIVATE_NETNS(...)                                               \
  do {                                                                          \
    switch (::netns_sandbox::RunInPrivateNetwork(__VA_ARGS__)) {                \
      case ::netns_sandbox::Outcome::Passed:                                    \
        break;                                                                  \
      case ::netns_sandbox::Outcome::Unavailable:                               \
        GTEST_SKIP() << "needs the right to create a network namespace (root)"; \
      case ::netns_sandbox::Outcome::TimedOut:                                  \
        FAIL() << "the sandboxed test body did not end in time";                \
      case ::netns_sandbox::Outcome::Failed:                                    \
        FAIL() << "the sandboxed test body failed (its messages are above)";    \
    }                                                                           \
  } while (0)
