// One IPv4 TCP connection with bounded waits: the connection attempt has a
// time-out, and sending and receiving wait no later than a deadline the
// caller sets once, so a peer that trickles bytes cannot stretch it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

// Where a connection may go.  With `ifIndex` the socket is tied to that
// interface (SO_BINDTOIFINDEX): nothing leaves by another, whatever the
// routes say.  With `directOnly` it goes to a directly connected host only,
// never through a gateway (SO_DONTROUTE).
struct ConnectionPath {
  unsigned ifIndex = 0;
  bool directOnly = false;
};

class TcpConnection {
 public:
  TcpConnection() = default;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection() { Close(); }

  // Connects to `ipv4Address` (dotted decimal, four decimal numbers) and
  // `port` along `path`, waiting at most `timeout`.  On failure returns
  // false with the reason in error(): the errno of the failed call,
  // ETIMEDOUT when the time ran out, EADDRNOTAVAIL when the address is not
  // dotted decimal; ENETUNREACH or ENETDOWN (or a time-out) when the path's
  // interface is down, gone or has no route to the address.
  bool Connect(const char* ipv4Address, std::uint16_t port, std::chrono::milliseconds timeout,
               ConnectionPath path = {});

  // Sends all `length` bytes before `deadline`.  False on an error, a
  // closed peer (no signal is raised) or when the time runs out.
  bool SendAll(const void* data, size_t length, Deadline deadline);

  // Receives at most `capacity` bytes, waiting until `deadline` at the
  // latest.  Returns the count received, 0 when the peer ended the
  // connection, -1 on an error or when the time ran out (TimedOut() tells
  // which).
  ssize_t Receive(void* buffer, size_t capacity, Deadline deadline);

  // A descriptor that, once readable, ends every wait of this connection at
  // once (error ECANCELED): the program is closing.  -1 for none.
  void SetAbortSignal(int fd) { abortFd_ = fd; }
  bool Aborted() const { return aborted_; }

  void Close();
  int error() const { return error_; }
  // True when the last wait ended because its time ran out.
  bool TimedOut() const { return timedOut_; }

 private:
  // Waits until the socket is ready for `events` or the deadline passes.
  bool WaitFor(short events, Deadline deadline);

  int fd_ = -1;
  int abortFd_ = -1;
  int error_ = 0;
  bool timedOut_ = false;
  bool aborted_ = false;
};

}  // namespace platform
