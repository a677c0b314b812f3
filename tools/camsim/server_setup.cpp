// The server's start: the log, the signals, the address of each camera on its
// interface, the sockets (the wildcard discovery socket and its group
// memberships, each camera's own UDP socket and TCP listener, the filled
// accept queue of http=nosyn) and the ready file.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "server_internal.h"
#include "text.h"

namespace camsim::server_internal {
namespace {

constexpr int kMaxFillers = 3;       // http=nosyn: connections that may fill a queue
constexpr int kFillerWaitMs = 1000;  // for one of them to be set up and queued

// The connections waiting in a listener's accept queue and the queue's
// backlog, as the kernel counts them.
bool ListenQueue(int fd, unsigned& queued, unsigned& backlog) {
  tcp_info info{};
  socklen_t len = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
  queued = info.tcpi_unacked;  // for a listener: connections set up, not yet accepted
  backlog = info.tcpi_sacked;  // for a listener: its backlog
  return true;
}

}  // namespace

bool Server::MapInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    std::fprintf(stderr, "norva-camsim: getifaddrs: %s\n", std::strerror(errno));
    return false;
  }
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    auto* sa = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
    localAddresses_[sa->sin_addr.s_addr] = {if_nametoindex(i->ifa_name), i->ifa_name};
  }
  freeifaddrs(list);
  return true;
}

bool Server::OpenWildcard() {
  wildcard_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (wildcard_ < 0) return false;
  int one = 1, zero = 0;
  setsockopt(wildcard_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(wildcard_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  setsockopt(wildcard_, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
  int rcvbuf = 1 << 20;
  if (setsockopt(wildcard_, SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof rcvbuf) != 0)
    setsockopt(wildcard_, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = htons(kPort);
  if (bind(wildcard_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
    std::fprintf(stderr, "norva-camsim: bind 0.0.0.0:80: %s\n", std::strerror(errno));
    return false;
  }
  // Join the probe group on every interface that carries a camera, and on
  // those named with --iface.
  std::map<unsigned, std::string> joinOn;
  for (const auto& c : cams_) joinOn[c.ifindex] = c.ifname;
  for (const auto& name : opt_.ifaces) {
    unsigned idx = if_nametoindex(name.c_str());
    if (idx == 0) {
      std::fprintf(stderr, "norva-camsim: no interface %s\n", name.c_str());
      return false;
    }
    joinOn[idx] = name;
  }
  for (const auto& [idx, name] : joinOn) {
    ip_mreqn m{};
    inet_pton(AF_INET, kProbeGroup, &m.imr_multiaddr);
    m.imr_ifindex = int(idx);
    if (setsockopt(wildcard_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
      std::fprintf(stderr, "norva-camsim: join %s on %s: %s\n", kProbeGroup, name.c_str(), std::strerror(errno));
      return false;
    }
    log_.Line("join group=%s if=%s", kProbeGroup, name.c_str());
  }
  return Add(wildcard_, EPOLLIN, Tag(kWildcardUdp, 0));
}

bool Server::OpenCamera(CameraState& c, size_t index) {
  const Camera& cam = *c.cam;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(kPort);
  local.sin_addr = cam.address;
  int one = 1, zero = 0;

  c.udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (c.udp < 0) return false;
  setsockopt(c.udp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  setsockopt(c.udp, IPPROTO_IP, IP_PKTINFO, &one, sizeof one);
  setsockopt(c.udp, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero);
  ip_mreqn out{};
  out.imr_address = cam.address;
  out.imr_ifindex = int(c.ifindex);
  setsockopt(c.udp, IPPROTO_IP, IP_MULTICAST_IF, &out, sizeof out);
  if (bind(c.udp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    std::fprintf(stderr, "norva-camsim: bind udp %s:80: %s\n", cam.addressText.c_str(), std::strerror(errno));
    return false;
  }
  if (!Add(c.udp, EPOLLIN, Tag(kCameraUdp, index))) return false;

  if (cam.http == HttpFault::Refuse) return true;  // no listener: connections are refused
  c.tcp = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (c.tcp < 0) return false;
  setsockopt(c.tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const int backlog = cam.http == HttpFault::NoSyn ? 0 : 128;
  if (bind(c.tcp, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(c.tcp, backlog) != 0) {
    std::fprintf(stderr, "norva-camsim: listen tcp %s:80: %s\n", cam.addressText.c_str(), std::strerror(errno));
    return false;
  }
  // http=nosyn: never accepted, so the listener stays out of the event loop.
  if (cam.http == HttpFault::NoSyn) return FillAcceptQueue(c);
  return Add(c.tcp, EPOLLIN, Tag(kListener, index));
}

// http=nosyn: a listener whose accept queue is full and never drained.  Linux
// drops a SYN to such a listener without an answer (and with no SYN cookie),
// so a client's connect runs into its own time-out.  The queue is full once
// it holds more connections than its backlog; with backlog 0 one connection
// does it.  The connections are the simulator's own, to the camera's address,
// and are never accepted; our ends stay open until the simulator exits.
// Rather than trust the count, this asks the kernel after each one and makes
// another (up to kMaxFillers) while the queue has room.
bool Server::FillAcceptQueue(CameraState& c) {
  const char* addr = c.cam->addressText.c_str();
  unsigned queued = 0, backlog = 0;
  if (!ListenQueue(c.tcp, queued, backlog)) {
    std::fprintf(stderr, "norva-camsim: http=nosyn %s: TCP_INFO: %s\n", addr, std::strerror(errno));
    return false;
  }
  for (int n = 0; queued <= backlog; ++n) {
    if (n == kMaxFillers) {
      std::fprintf(stderr,
                   "norva-camsim: http=nosyn %s: the accept queue is not full after %d connections "
                   "(%u queued, backlog %u)\n",
                   addr, n, queued, backlog);
      return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      std::fprintf(stderr, "norva-camsim: http=nosyn %s: socket: %s\n", addr, std::strerror(errno));
      return false;
    }
    c.fillers.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kPort);
    to.sin_addr = c.cam->address;
    int err = 0;
    socklen_t errLen = sizeof err;
    pollfd p{fd, POLLOUT, 0};
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)
      err = errno;
    else if (poll(&p, 1, kFillerWaitMs) != 1)
      err = ETIMEDOUT;
    else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0)
      err = errno;
    if (err != 0) {
      std::fprintf(stderr, "norva-camsim: http=nosyn %s: connection %d to fill the accept queue: %s\n", addr, n + 1,
                   std::strerror(err));
      return false;
    }
    // Our end is set up once the camera's SYN-ACK is in; the camera's end is
    // queued when our last ACK has been taken, which may come a moment later.
    const unsigned before = queued;
    const int64_t until = NowMs() + kFillerWaitMs;
    for (;;) {
      if (!ListenQueue(c.tcp, queued, backlog)) {
        std::fprintf(stderr, "norva-camsim: http=nosyn %s: TCP_INFO: %s\n", addr, std::strerror(errno));
        return false;
      }
      if (queued > before || NowMs() >= until) break;
      poll(nullptr, 0, 5);
    }
  }
  return true;
}

bool Server::Setup() {
  std::string logError;
  if (!log_.Open(opt_.logPath, logError)) {
    std::fprintf(stderr, "norva-camsim: cannot write log %s: %s\n", opt_.logPath.c_str(), logError.c_str());
    return false;
  }
  if (opt_.exitWithParent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1) return false;
  }
  // Two descriptors per camera (three for http=nosyn) and one per open connection.
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
  }
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  signal_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (epoll_ < 0 || signal_ < 0 || !Add(signal_, EPOLLIN, Tag(kSignal, 0))) return false;

  if (!MapInterfaces()) return false;
  cams_.resize(scenario_.cameras.size());
  for (size_t i = 0; i < cams_.size(); ++i) {
    CameraState& c = cams_[i];
    c.cam = &scenario_.cameras[i];
    auto it = localAddresses_.find(c.cam->address.s_addr);
    if (it == localAddresses_.end()) {
      std::fprintf(stderr, "norva-camsim: camera %s (line %d): the address is on no interface here\n",
                   c.cam->addressText.c_str(), c.cam->line);
      return false;
    }
    c.ifindex = it->second.first;
    c.ifname = it->second.second;
    c.datagrams = DiscoveryDatagrams(*c.cam);
    c.params = c.cam->params;
    byAddress_[c.cam->address.s_addr] = i;
  }
  if (!OpenWildcard()) return false;
  for (size_t i = 0; i < cams_.size(); ++i)
    if (!OpenCamera(cams_[i], i)) return false;
  for (const auto& c : cams_) {
    log_.Line("camera %s if=%s model=\"%s\" prefix=\"%s\" reply=%s http=%s%s%s%s", c.cam->addressText.c_str(),
              c.ifname.c_str(), Escape(c.cam->model).c_str(), Escape(c.cam->prefix).c_str(),
              ReplyModeName(c.cam->reply), HttpFaultName(c.cam->http), c.cam->closeAfterAnswer ? " after=close" : "",
              c.cam->chunked ? " body=chunked" : "",
              c.cam->delayMs > 0 ? (" delay=" + std::to_string(c.cam->delayMs)).c_str() : "");
  }
  if (!SetupFlood()) return false;
  log_.Line("ready cameras=%zu", cams_.size());
  log_.Flush();
  if (!opt_.readyFile.empty()) {
    FILE* f = std::fopen(opt_.readyFile.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "%d\n", int(getpid()));
    std::fclose(f);
  }
  std::printf("norva-camsim: ready, %zu cameras\n", cams_.size());
  std::fflush(stdout);
  return true;
}

}  // namespace camsim::server_internal
