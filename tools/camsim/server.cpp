// The simulator's server: one event loop (epoll; no thread but the flood's)
// over the discovery sockets, the listeners, the connections and a signalfd,
// and its timers: delayed replies, http-delay answers, http=trickle bytes and
// the wait for a peer's FIN.
#include "server.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "server_internal.h"

namespace camsim::server_internal {

Server::~Server() {
  for (auto& [id, c] : conns_)
    if (c->fd >= 0) ::close(c->fd);
  for (auto& c : cams_) {
    for (int fd : c.fillers) ::close(fd);
    if (c.udp >= 0) ::close(c.udp);
    if (c.tcp >= 0) ::close(c.tcp);
  }
  if (wildcard_ >= 0) ::close(wildcard_);
  if (signal_ >= 0) ::close(signal_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool Server::Add(int fd, uint32_t events, uint64_t tag) {
  epoll_event ev{};
  ev.events = events;
  ev.data.u64 = tag;
  return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void Server::OnTimers(int64_t now) {
  while (!pending_.empty() && pending_.top().due <= now) {
    const PendingReply r = pending_.top();
    pending_.pop();
    SendReply(r.cam, r.to);
  }
  for (auto& [id, cp] : conns_) {
    Connection& c = *cp;
    if (c.fd < 0) continue;
    if (c.halfClosed && now >= c.closeDeadline) {
      CloseConnection(c, "camera");
      continue;
    }
    if (c.delayed && now >= c.answerAt) {
      c.delayed = false;
      if (c.trickle)
        c.nextByteAt = now;
      else
        Flush(c);
      if (c.fd < 0) continue;
    }
    if (c.delayed) continue;
    if (c.trickle && !c.out.empty() && now >= c.nextByteAt) {
      ssize_t n = send(c.fd, c.out.data(), 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n == 1)
        c.out.erase(0, 1);
      else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        CloseConnection(c, "error");
        continue;
      }
      c.nextByteAt = now + opt_.trickleMs;
      if (c.out.empty()) {
        c.trickle = false;
        Flush(c);
      }
    }
  }
}

int Server::NextTimeout(int64_t now, int64_t endAt) const {
  int64_t due = endAt;
  if (!pending_.empty()) due = std::min(due, pending_.top().due);
  for (const auto& [id, cp] : conns_) {
    if (cp->fd < 0) continue;
    if (cp->halfClosed) due = std::min(due, cp->closeDeadline);
    if (cp->delayed) due = std::min(due, cp->answerAt);
    if (cp->trickle && !cp->out.empty() && !cp->delayed) due = std::min(due, cp->nextByteAt);
  }
  return int(std::max<int64_t>(0, std::min<int64_t>(due - now, 60000)));
}

int Server::Run() {
  if (!Setup()) return 1;
  const int64_t endAt = NowMs() + int64_t(opt_.maxRuntimeSec) * 1000;
  epoll_event events[256];
  while (!stop_) {
    int64_t now = NowMs();
    if (now >= endAt) {
      log_.Line("stop runtime-limit=%ds", opt_.maxRuntimeSec);
      break;
    }
    const int n = epoll_wait(epoll_, events, 256, NextTimeout(now, endAt));
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "norva-camsim: epoll_wait: %s\n", std::strerror(errno));
      return 1;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t tag = events[i].data.u64;
      const Kind kind = Kind(tag >> 56);
      const uint64_t index = tag & ((uint64_t(1) << 56) - 1);
      switch (kind) {
        case kSignal: {
          signalfd_siginfo si{};
          if (read(signal_, &si, sizeof si) == ssize_t(sizeof si)) log_.Line("stop signal=%u", si.ssi_signo);
          stop_ = true;
          break;
        }
        case kFlood:
          if (flood_.Active() && flood_.Finished()) ReapFlood(false);
          break;
        case kWildcardUdp:
          OnUdp(wildcard_, -1);
          break;
        case kCameraUdp:
          OnUdp(cams_[index].udp, int(index));
          break;
        case kListener:
          OnAccept(index);
          break;
        case kConnection: {
          auto it = conns_.find(index);
          if (it == conns_.end() || it->second->fd < 0) break;
          Connection& c = *it->second;
          if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) OnReadable(c);
          if (c.fd >= 0 && (events[i].events & EPOLLOUT)) Flush(c);
          break;
        }
      }
    }
    OnTimers(NowMs());
    for (uint64_t id : closed_) conns_.erase(id);
    closed_.clear();
    log_.Flush();
  }
  if (flood_.Active()) ReapFlood(true);
  for (auto& [id, c] : conns_)
    if (c->fd >= 0) CloseConnection(*c, "exit");
  log_.Line("exit");
  log_.Flush();
  return 0;
}

}  // namespace camsim::server_internal

namespace camsim {

int RunServer(const Scenario& scenario, const ServerOptions& options) {
  server_internal::Server server(scenario, options);
  return server.Run();
}

}  // namespace camsim
