/*
 * Gives one non-blocking TCP socket blocking calls with a time limit. Connect, SendAll and Receive
 * try the system call first and turn to WaitFor when it cannot finish at once; WaitFor polls the
 * socket together with the abort descriptor and records why a wait failed. Sending and receiving
 * need a successful Connect first and otherwise fail with EBADF. A failed Connect closes the
 * socket, while a failed send or receive leaves it open until Close.
 */
#include "platform/tcp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace platform {

namespace {

// Milliseconds left until `deadline` for poll(), 0 when it has passed.
int RemainingMs(Deadline deadline) {
  // Rounded up, so 0.3 ms left becomes 1 and not 0, which would make poll report a time-out early.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

bool TcpConnection::WaitFor(short events, Deadline deadline) {
  for (;;) {
    pollfd entries[2] = {{fd_, events, 0}, {abortFd_, POLLIN, 0}};
    const int ready = ::poll(entries, abortFd_ >= 0 ? 2 : 1, RemainingMs(deadline));
    // The abort descriptor is looked at first, so it wins over a socket that is ready at the same
    // moment. Without one only the first entry is polled and this revents stays 0.
    if (ready > 0 && entries[1].revents != 0) {
      error_ = ECANCELED;
      aborted_ = true;
      return false;
    }
    if (ready > 0) return true;  // ready, or an error the next call reports
    if (ready == 0) {
      error_ = ETIMEDOUT;
      timedOut_ = true;
      return false;
    }
    // After a signal the loop polls again with the remaining time worked out afresh, so
    // interruptions do not stretch the deadline.
    if (errno != EINTR) {
      error_ = errno;
      return false;
    }
  }
}

bool TcpConnection::Connect(const char* ipv4Address, std::uint16_t port, std::chrono::milliseconds timeout,
                            ConnectionPath path) {
  Close();
  error_ = 0;
  timedOut_ = false;
  aborted_ = false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (ipv4Address == nullptr || ::inet_pton(AF_INET, ipv4Address, &address.sin_addr) != 1) {
    error_ = EADDRNOTAVAIL;
    return false;
  }
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  // The path's settings hold for every packet of the connection, checked by
  // the kernel when each leaves; one that cannot be set ends the attempt.
  const int index = static_cast<int>(path.ifIndex);
  const int on = 1;
  if ((path.ifIndex != 0 && ::setsockopt(fd_, SOL_SOCKET, SO_BINDTOIFINDEX, &index, sizeof index) != 0) ||
      (path.directOnly && ::setsockopt(fd_, SOL_SOCKET, SO_DONTROUTE, &on, sizeof on) != 0)) {
    error_ = errno;
    Close();
    return false;
  }
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  // An interrupted connect carries on in the background just as EINPROGRESS does, so both cases
  // wait for the socket to become writable.
  if (errno != EINPROGRESS && errno != EINTR) {
    error_ = errno;
    Close();
    return false;
  }
  if (!WaitFor(POLLOUT, deadline)) {
    Close();
    return false;
  }
  int result = 0;
  socklen_t length = sizeof result;
  // A failed attempt makes the socket ready too; SO_ERROR tells the outcome, such as ECONNREFUSED,
  // or 0 when connected.
  if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
  if (result != 0) {
    error_ = result;
    Close();
    return false;
  }
  return true;
}

bool TcpConnection::SendAll(const void* data, size_t length, Deadline deadline) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    if (fd_ < 0) {
      error_ = EBADF;
      return false;
    }
    const ssize_t sent = ::send(fd_, next, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The kernel may take only part: if it accepts 600 of 1000 bytes, the loop goes on with the
    // other 400 under the same deadline.
    if (sent > 0) {
      next += sent;
      length -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, deadline)) return false;
      continue;
    }
    error_ = sent < 0 ? errno : EPIPE;
    return false;
  }
  return true;
}

ssize_t TcpConnection::Receive(void* buffer, size_t capacity, Deadline deadline) {
  if (fd_ < 0) {
    error_ = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t received = ::recv(fd_, buffer, capacity, MSG_DONTWAIT);
    if (received >= 0) return received;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      error_ = errno;
      return -1;
    }
    if (!WaitFor(POLLIN, deadline)) return -1;
  }
}

void TcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 lets Close run again, as the destructor does, without closing a descriptor
  // number that has since been reused.
  fd_ = -1;
}

}  // namespace platform
