// The web interface's TCP connections: accepted from a camera's listener,
// read into the request buffer, answers queued and sent (at once, after
// http-delay, or byte by byte for http=trickle by the timers), our FIN after
// the last answer of a connection that closes, and the close.
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "server_internal.h"
#include "text.h"

namespace camsim::server_internal {
namespace {

constexpr size_t kMaxConnections = 8192;
constexpr int64_t kHalfCloseWaitMs = 10000;  // after our FIN, wait this long for the peer's
constexpr size_t kMaxLoggedBytes = 65536;    // of one connection, logged when it closes

}  // namespace

void Server::OnAccept(size_t index) {
  CameraState& cam = cams_[index];
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(cam.tcp, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    if (conns_.size() >= kMaxConnections) {
      log_.Line("http-drop cam=%s from=%s (too many connections)", cam.cam->addressText.c_str(),
                EndpointText(peer).c_str());
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    c->cam = index;
    c->id = nextConnId_++;
    c->peer = EndpointText(peer);
    log_.Line("http-accept cam=%s conn=%llu from=%s", cam.cam->addressText.c_str(),
              static_cast<unsigned long long>(c->id), c->peer.c_str());
    if (!Add(fd, EPOLLIN, Tag(kConnection, c->id))) {
      ::close(fd);
      continue;
    }
    conns_[c->id] = std::move(c);
  }
}

void Server::CloseConnection(Connection& c, const char* why) {
  // All that the client sent on this connection, however it was cut into
  // segments: a client that sends one request per connection finds its exact
  // bytes here.
  log_.Line("http-bytes cam=%s conn=%llu len=%zu data=\"%s\"", cams_[c.cam].cam->addressText.c_str(),
            static_cast<unsigned long long>(c.id), c.received.size(), Escape(c.received).c_str());
  log_.Line("http-close cam=%s conn=%llu by=%s", cams_[c.cam].cam->addressText.c_str(),
            static_cast<unsigned long long>(c.id), why);
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  closed_.push_back(c.id);
  c.fd = -1;
}

void Server::OnReadable(Connection& c) {
  char buf[16384];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      if (c.received.size() < kMaxLoggedBytes)
        c.received.append(buf, std::min(size_t(n), kMaxLoggedBytes - c.received.size()));
      if (!c.halfClosed) c.in.append(buf, size_t(n));
      continue;
    }
    if (n == 0) {
      ProcessRequests(c);  // whatever came before the end still counts
      if (c.fd >= 0) CloseConnection(c, "peer");
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    CloseConnection(c, "error");
    return;
  }
  ProcessRequests(c);
}

void Server::Queue(Connection& c, std::string bytes, bool trickle, bool closeAfter) {
  c.out += bytes;
  c.closeAfterFlush = c.closeAfterFlush || closeAfter;
  const int delayMs = cams_[c.cam].cam->httpDelayMs;
  if (delayMs > 0 && !c.delayed) {
    c.delayed = true;
    c.answerAt = NowMs() + delayMs;
  }
  if (trickle) {
    if (!c.trickle) c.nextByteAt = NowMs();
    c.trickle = true;
    return;  // the timer sends it
  }
  Flush(c);
}

void Server::Flush(Connection& c) {
  if (c.delayed) return UpdateEvents(c);  // the timer sends it
  while (!c.out.empty() && !c.trickle) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    CloseConnection(c, "error");
    return;
  }
  if (c.out.empty() && c.closeAfterFlush && !c.halfClosed) {
    // Our FIN; the descriptor stays until the peer closes, so late bytes
    // from it do not turn our close into a reset.
    shutdown(c.fd, SHUT_WR);
    c.halfClosed = true;
    c.closeDeadline = NowMs() + kHalfCloseWaitMs;
    c.in.clear();
    log_.Line("http-shutdown cam=%s conn=%llu", cams_[c.cam].cam->addressText.c_str(),
              static_cast<unsigned long long>(c.id));
  }
  UpdateEvents(c);
}

void Server::UpdateEvents(Connection& c) {
  if (c.fd < 0) return;
  const bool want = !c.out.empty() && !c.trickle && !c.delayed;
  if (want == c.wantOut) return;
  epoll_event ev{};
  ev.events = want ? uint32_t(EPOLLIN | EPOLLOUT) : uint32_t(EPOLLIN);
  ev.data.u64 = Tag(kConnection, c.id);
  epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
  c.wantOut = want;
}

}  // namespace camsim::server_internal
