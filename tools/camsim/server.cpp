#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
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
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <queue>
#include <unordered_map>

#include "flood.h"
#include "text.h"

namespace camsim {
namespace {

constexpr uint16_t kPort = 80;
constexpr const char* kProbe = "system.id\r\n";
constexpr const char* kProbeGroup = "239.0.255.255";
constexpr const char* kReplyGroup = "239.0.255.254";
constexpr size_t kMaxRequest = 16384;  // a request head larger than this is refused
constexpr size_t kMaxConnections = 8192;
constexpr int64_t kHalfCloseWaitMs = 10000;    // after our FIN, wait this long for the peer's
constexpr size_t kLongFiller = 2100;           // bytes in front of the value for http=long
constexpr size_t kMaxLoggedBytes = 65536;      // of one connection, logged when it closes
constexpr size_t kMaxPendingReplies = 262144;  // delayed replies waiting at once
constexpr int kMaxFillers = 3;                 // http=nosyn: connections that may fill a queue
constexpr int kFillerWaitMs = 1000;            // for one of them to be set up and queued

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class Log {
 public:
  // Opens the log at PATH ("-": standard output, "": none); on failure ERROR
  // says why.
  bool Open(const std::string& path, std::string& error) {
    start_ = NowMs();
    if (path.empty()) return true;
    if (path == "-") {
      f_ = stdout;
      return true;
    }
    const int fd = CreatePrivate(path, error);
    if (fd < 0) return false;
    f_ = fdopen(fd, "w");
    if (!f_) {
      error = std::strerror(errno);
      close(fd);
    }
    return f_ != nullptr;
  }
  ~Log() {
    if (f_ && f_ != stdout) fclose(f_);
  }
  __attribute__((format(printf, 2, 3))) void Line(const char* fmt, ...) {
    if (!f_) return;
    const int64_t t = NowMs() - start_;
    std::fprintf(f_, "%lld.%03lld ", static_cast<long long>(t / 1000), static_cast<long long>(t % 1000));
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(f_, fmt, ap);
    va_end(ap);
    std::fputc('\n', f_);
  }
  void Flush() {
    if (f_) std::fflush(f_);
  }

 private:
  // The log holds requests byte for byte, Authorization headers included, so
  // only its owner may read it: it is always a new file of mode 0600, never
  // an existing inode that someone may already hold open or have made
  // readable.  A regular file of ours at the path (the log of an earlier
  // run) is removed first; a symbolic link, any other kind of file and a
  // file of another user are refused and left as they are.  O_EXCL and
  // O_NOFOLLOW refuse whatever appears at the path in between.
  static int CreatePrivate(const std::string& path, std::string& error) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        error = "it is a symbolic link";
        return -1;
      }
      if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        error = "it exists and is not a regular file of this user";
        return -1;
      }
      if (unlink(path.c_str()) != 0) {
        error = std::string("cannot remove the earlier log: ") + std::strerror(errno);
        return -1;
      }
    } else if (errno != ENOENT) {
      error = std::strerror(errno);
      return -1;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      error = errno == EEXIST ? "a file appeared at the path while it was created" : std::strerror(errno);
      return -1;
    }
    // A umask only takes bits away; 0600 all the same.
    if (fchmod(fd, 0600) != 0) {
      error = std::strerror(errno);
      close(fd);
      return -1;
    }
    return fd;
  }

  FILE* f_ = nullptr;
  int64_t start_ = 0;
};

enum Kind : uint64_t { kWildcardUdp = 1, kCameraUdp = 2, kListener = 3, kConnection = 4, kSignal = 5, kFlood = 6 };

uint64_t Tag(Kind k, uint64_t index) { return (uint64_t(k) << 56) | index; }

struct CameraState {
  const Camera* cam = nullptr;
  unsigned ifindex = 0;
  std::string ifname;
  int udp = -1;
  int tcp = -1;
  std::vector<int> fillers;  // http=nosyn: our own ends of the connections that fill tcp's queue
  std::vector<Datagram> datagrams;
  std::map<std::string, std::string> params;  // changes with assignments
};

struct Connection {
  int fd = -1;
  size_t cam = 0;
  uint64_t id = 0;
  std::string peer;
  std::string in;
  std::string received;  // every byte of the connection, for the log
  std::string out;
  bool trickle = false;
  int64_t nextByteAt = 0;
  bool delayed = false;  // http-delay: the answer waits for answerAt
  int64_t answerAt = 0;
  bool closeAfterFlush = false;
  bool halfClosed = false;  // our side is shut; waiting for the peer to close
  int64_t closeDeadline = 0;
  bool wantOut = false;
};

// A reply of a camera with delay=MS, waiting for its time.
struct PendingReply {
  int64_t due = 0;
  uint64_t seq = 0;  // replies due in the same millisecond go out in the order they were made
  size_t cam = 0;
  sockaddr_in to{};
};
struct DueLater {
  bool operator()(const PendingReply& a, const PendingReply& b) const {
    return a.due != b.due ? a.due > b.due : a.seq > b.seq;
  }
};

struct Answer {
  int status = 200;
  std::string body;
  bool close = false;
  bool silent = false;
};

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 500:
      return "Internal Server Error";
  }
  return "Unknown";
}

bool HoldsStopText(const std::string& s) {
  return s.find("401") != std::string::npos || s.find("500") != std::string::npos;
}

// The body in chunked transfer coding: three chunks of about a third each
// (fewer for a short body), then the last chunk.
std::string ChunkedBody(const std::string& body) {
  std::string coded;
  const size_t piece = body.size() / 3 + 1;
  for (size_t at = 0; at < body.size(); at += piece) {
    const std::string chunk = body.substr(at, piece);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    coded += size + chunk + "\r\n";
  }
  return coded + "0\r\n\r\n";
}

std::string FormatResponse(const Answer& a, bool chunked) {
  std::string body = a.body;
  // The client stops reading at "401" or "500" anywhere in the answer; a
  // healthy camera must not trip that by its Content-Length alone.
  if (!chunked)
    while (HoldsStopText(std::to_string(body.size()))) body += ' ';
  std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) + "\r\n";
  head += "Server: NORVA-camsim\r\n";
  if (a.status == 401) head += "WWW-Authenticate: Basic realm=\"NORVA\"\r\n";
  head += "Content-Type: text/plain\r\n";
  if (chunked)
    head += "Transfer-Encoding: chunked\r\n";
  else
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += a.close ? "Connection: close\r\n" : "Connection: Keep-Alive\r\n";
  return head + "\r\n" + (chunked ? ChunkedBody(body) : body);
}

class Server {
 public:
  Server(const Scenario& s, const ServerOptions& o) : scenario_(s), opt_(o) {}
  ~Server();
  int Run();

 private:
  bool Setup();
  bool MapInterfaces();
  bool OpenWildcard();
  bool OpenCamera(CameraState& c, size_t index);
  bool FillAcceptQueue(CameraState& c);
  void OnUdp(int fd, int cameraIndex);
  void Reply(size_t index, const sockaddr_in& to);
  void SendReply(size_t index, const sockaddr_in& to);
  bool SetupFlood();
  void MaybeStartFlood(const sockaddr_in& prober);
  void ReapFlood(bool stop);
  void SendDatagrams(CameraState& c, const sockaddr_in& to, const char* how);
  void OnAccept(size_t index);
  void OnReadable(Connection& c);
  void ProcessRequests(Connection& c);
  Answer Handle(Connection& c, const std::string& request);
  void Queue(Connection& c, std::string bytes, bool trickle, bool closeAfter);
  void Flush(Connection& c);
  void UpdateEvents(Connection& c);
  void CloseConnection(Connection& c, const char* why);
  void OnTimers(int64_t now);
  int NextTimeout(int64_t now, int64_t endAt) const;
  bool Add(int fd, uint32_t events, uint64_t tag);

  const Scenario& scenario_;
  ServerOptions opt_;
  Log log_;
  int epoll_ = -1;
  int signal_ = -1;
  int wildcard_ = -1;
  std::vector<CameraState> cams_;
  std::unordered_map<uint32_t, size_t> byAddress_;
  std::map<uint32_t, std::pair<unsigned, std::string>> localAddresses_;  // addr -> ifindex, name
  std::unordered_map<uint64_t, std::unique_ptr<Connection>> conns_;      // by id
  std::vector<uint64_t> closed_;
  uint64_t nextConnId_ = 1;
  std::priority_queue<PendingReply, std::vector<PendingReply>, DueLater> pending_;  // delayed replies
  uint64_t nextPendingSeq_ = 0;
  Flood flood_;
  bool stop_ = false;
};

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
              c.cam->chunked ? " body=chunked" : "", c.cam->delayMs > 0 ? (" delay=" + std::to_string(c.cam->delayMs)).c_str() : "");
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

void Server::OnUdp(int fd, int cameraIndex) {
  // At most a bounded number of datagrams per wake-up, so TCP work goes on.
  for (int n = 0; n < 256; ++n) {
    static char buf[65536];
    sockaddr_in from{};
    char control[256];
    iovec iov{buf, sizeof buf};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t len = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (len < 0) return;
    in_addr dest{};
    unsigned ifindex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo pi;
        std::memcpy(&pi, CMSG_DATA(c), sizeof pi);
        dest = pi.ipi_addr;
        ifindex = unsigned(pi.ipi_ifindex);
      }
    }
    char ifname[IF_NAMESIZE] = "?";
    if_indextoname(ifindex, ifname);
    const std::string data(buf, size_t(len));
    log_.Line("udp-rx from=%s to=%s if=%s len=%zd%s data=\"%s\"", EndpointText(from).c_str(), AddressText(dest).c_str(),
              ifname, len, (msg.msg_flags & MSG_TRUNC) ? " truncated" : "", Escape(data.substr(0, 200)).c_str());
    if (data != kProbe) {
      log_.Line("udp-ignored from=%s (not a probe)", EndpointText(from).c_str());
      continue;
    }
    MaybeStartFlood(from);
    if (cameraIndex >= 0) {  // sent to one camera's own address
      Reply(size_t(cameraIndex), from);
      continue;
    }
    auto own = byAddress_.find(dest.s_addr);
    if (own != byAddress_.end()) {
      Reply(own->second, from);
      continue;
    }
    const uint32_t d = ntohl(dest.s_addr);
    if (d != INADDR_BROADCAST && !IN_MULTICAST(d)) {
      log_.Line("udp-ignored from=%s (to no camera)", EndpointText(from).c_str());
      continue;
    }
    // Broadcast or multicast: every camera on the interface it came in by.
    for (size_t i = 0; i < cams_.size(); ++i)
      if (cams_[i].ifindex == ifindex) Reply(i, from);
  }
}

void Server::Reply(size_t index, const sockaddr_in& to) {
  CameraState& c = cams_[index];
  if (c.cam->reply == ReplyMode::None) {
    log_.Line("udp-silent cam=%s", c.cam->addressText.c_str());
    return;
  }
  if (c.cam->delayMs <= 0) {
    SendReply(index, to);
    return;
  }
  // delay=MS: the timer of the main loop sends it (OnTimers).
  if (pending_.size() >= kMaxPendingReplies) {
    log_.Line("udp-delay-drop cam=%s to=%s (%zu replies waiting)", c.cam->addressText.c_str(), EndpointText(to).c_str(),
              pending_.size());
    return;
  }
  pending_.push({NowMs() + c.cam->delayMs, nextPendingSeq_++, index, to});
  log_.Line("udp-delay cam=%s to=%s ms=%d", c.cam->addressText.c_str(), EndpointText(to).c_str(), c.cam->delayMs);
}

void Server::SendReply(size_t index, const sockaddr_in& to) {
  CameraState& c = cams_[index];
  const ReplyMode mode = c.cam->reply;
  if (mode == ReplyMode::Unicast || mode == ReplyMode::Both) SendDatagrams(c, to, "unicast");
  if (mode == ReplyMode::Group || mode == ReplyMode::Both) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kPort);
    inet_pton(AF_INET, kReplyGroup, &group.sin_addr);
    SendDatagrams(c, group, "group");
  }
}

void Server::SendDatagrams(CameraState& c, const sockaddr_in& to, const char* how) {
  for (const Datagram& d : c.datagrams) {
    int sent = 0, err = 0;
    for (int k = 0; k < d.copies; ++k) {
      if (sendto(c.udp, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
          ssize_t(d.bytes.size())) {
        ++sent;
      } else {
        err = errno;
      }
    }
    log_.Line("udp-tx cam=%s to=%s %s len=%zu count=%d%s%s data=\"%s\"", c.cam->addressText.c_str(),
              EndpointText(to).c_str(), how, d.bytes.size(), sent, err ? " error=" : "", err ? std::strerror(err) : "",
              Escape(d.bytes.substr(0, 200)).c_str());
  }
}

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

void Server::ProcessRequests(Connection& c) {
  const std::string& addr = cams_[c.cam].cam->addressText;
  while (c.fd >= 0 && !c.halfClosed && !c.closeAfterFlush) {
    // Empty lines between requests (a client may send an extra CR LF).
    size_t k = 0;
    while (c.in.compare(k, 2, "\r\n") == 0) k += 2;
    if (k > 0) {
      log_.Line("http-extra cam=%s conn=%llu data=\"%s\"", addr.c_str(), static_cast<unsigned long long>(c.id),
                Escape(c.in.substr(0, k)).c_str());
      c.in.erase(0, k);
    }
    const size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (c.in.size() > kMaxRequest) {
        log_.Line("http-req cam=%s conn=%llu oversized len=%zu", addr.c_str(), static_cast<unsigned long long>(c.id),
                  c.in.size());
        c.in.clear();
        Answer a;
        a.status = 400;
        a.body = "Bad Request\r\n";
        a.close = true;
        Queue(c, FormatResponse(a, false), false, true);
      }
      return;
    }
    // The request, with any empty lines that came right behind it.
    size_t stop = end + 4;
    while (c.in.compare(stop, 2, "\r\n") == 0) stop += 2;
    const std::string request = c.in.substr(0, stop);
    c.in.erase(0, stop);
    log_.Line("http-req cam=%s conn=%llu from=%s data=\"%s\"", addr.c_str(), static_cast<unsigned long long>(c.id),
              c.peer.c_str(), Escape(request).c_str());
    Answer a = Handle(c, request);
    if (a.silent) {
      log_.Line("http-ans cam=%s conn=%llu none (silent)", addr.c_str(), static_cast<unsigned long long>(c.id));
      continue;
    }
    const Camera& cam = *cams_[c.cam].cam;
    if (cam.http == HttpFault::Long) a.body = std::string(kLongFiller, 'x') + "\r\n" + a.body;
    if (cam.closeAfterAnswer) a.close = true;
    std::string bytes = FormatResponse(a, cam.chunked);
    bool closeAfter = a.close;
    const char* how = "";
    if (cam.http == HttpFault::CloseEarly) {
      const size_t marker = bytes.find("&200 OK");
      if (marker != std::string::npos) bytes.resize(marker);
      closeAfter = true;
      how = " close-early";
    } else if (cam.http == HttpFault::Trickle) {
      how = " trickle";
    }
    log_.Line("http-ans cam=%s conn=%llu status=%d len=%zu%s%s data=\"%s\"", addr.c_str(),
              static_cast<unsigned long long>(c.id), a.status, bytes.size(), how, closeAfter ? " then-close" : "",
              Escape(bytes.substr(0, 400)).c_str());
    Queue(c, std::move(bytes), cam.http == HttpFault::Trickle, closeAfter);
  }
}

Answer Server::Handle(Connection& c, const std::string& request) {
  CameraState& cs = cams_[c.cam];
  const Camera& cam = *cs.cam;
  Answer a;
  if (cam.http == HttpFault::Silent) {
    a.silent = true;
    return a;
  }
  auto error = [&](int status, std::string body, bool close) {
    a.status = status;
    a.body = std::move(body);
    a.close = close;
    return a;
  };
  // Request line: METHOD SP TARGET SP VERSION
  const size_t eol = request.find("\r\n");
  const std::string line = request.substr(0, eol);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos || !StartsWith(line.substr(sp2 + 1), "HTTP/1."))
    return error(400, "Bad Request\r\n", true);
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);

  if (cam.http == HttpFault::Unauthorized) return error(401, "401 Unauthorized\r\n", false);
  if (cam.http == HttpFault::ServerError) return error(500, "500 Internal Server Error\r\n", false);
  if (method != "GET") return error(405, "Method Not Allowed\r\n", true);

  auto value = [&](const std::string& v) { return cam.http == HttpFault::Value401 ? v + "-401" : v; };
  const std::string paramPath = "/api/param?";
  if (StartsWith(target, paramPath)) {
    // Basic credentials of "admin" and this camera's password.
    bool authorised = false;
    size_t pos = eol;
    while (pos != std::string::npos && pos + 2 < request.size()) {
      const size_t next = request.find("\r\n", pos + 2);
      const std::string header =
          request.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      pos = next;
      const size_t colon = header.find(':');
      if (colon == std::string::npos || !EqualsNoCase(header.substr(0, colon), "Authorization")) continue;
      std::string v = header.substr(colon + 1);
      while (!v.empty() && v.front() == ' ') v.erase(0, 1);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      std::string decoded;
      if (v.size() > 6 && EqualsNoCase(v.substr(0, 6), "Basic ") && DecodeBase64(v.substr(6), decoded) &&
          decoded == "admin:" + cam.password)
        authorised = true;
    }
    if (!authorised) return error(401, "401 Unauthorized\r\n", false);
    const std::string query = target.substr(paramPath.size());
    const size_t eq = query.find('=');
    if (eq != std::string::npos) {  // an assignment: take it and confirm it
      cs.params[query.substr(0, eq)] = query.substr(eq + 1);
      a.body = query.substr(0, eq) + "=" + value(query.substr(eq + 1)) + "&200 OK\r\n";
      return a;
    }
    auto it = cs.params.find(query);
    if (it == cs.params.end()) return error(404, query + "&404 Not Found\r\n", true);
    a.body = query + "=" + value(it->second) + "&200 OK\r\n";
    return a;
  }
  if (target == "/GetVersion.cgi") {
    if (!cam.version) return error(404, "Not Found\r\n", true);
    a.body = "Product:NORVA\r\nVersion:" + value(*cam.version) + "\r\n";
    return a;
  }
  // A plain assignment such as /camera.focus=op_auto.
  const std::string path = target.substr(1);
  const size_t eq = path.find('=');
  if (!target.empty() && target[0] == '/' && eq != std::string::npos && eq > 0 &&
      path.find_first_of("/?") == std::string::npos) {
    cs.params[path.substr(0, eq)] = path.substr(eq + 1);
    a.body = path.substr(0, eq) + "=" + value(path.substr(eq + 1)) + "&200 OK\r\n";
    return a;
  }
  return error(404, "Not Found\r\n", true);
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

bool Server::SetupFlood() {
  if (opt_.floodRate <= 0) return true;
  in_addr from = cams_.front().cam->address;
  if (!opt_.floodFrom.empty() && !ParseAddress(opt_.floodFrom, from)) {
    std::fprintf(stderr, "norva-camsim: bad --flood-from %s\n", opt_.floodFrom.c_str());
    return false;
  }
  std::string error;
  if (!flood_.Open(from, error)) {
    std::fprintf(stderr, "norva-camsim: flood socket: %s\n", error.c_str());
    return false;
  }
  if (!Add(flood_.EventFd(), EPOLLIN, Tag(kFlood, 0))) return false;
  log_.Line("flood-armed from=%s rate=%d ms=%d", AddressText(from).c_str(), opt_.floodRate, opt_.floodMs);
  return true;
}

// A probe came: the flood starts unless one runs (a probe during a flood
// starts no second one; a probe after it has ended starts a new one).
void Server::MaybeStartFlood(const sockaddr_in& prober) {
  if (opt_.floodRate <= 0) return;
  if (flood_.Active()) {
    if (!flood_.Finished()) return;
    ReapFlood(false);  // ended, its end not yet logged
  }
  if (localAddresses_.count(prober.sin_addr.s_addr)) {
    // Its probes would come back to the cameras here and be answered.
    log_.Line("flood-refused to=%s (an address of this namespace)", AddressText(prober.sin_addr).c_str());
    return;
  }
  flood_.Start(prober, opt_.floodRate, opt_.floodMs);
  log_.Line("flood-start to=%s ports=80,%u rate=%d ms=%d count=%llu", AddressText(prober.sin_addr).c_str(),
            unsigned(ntohs(prober.sin_port)), opt_.floodRate, opt_.floodMs,
            static_cast<unsigned long long>(flood_.Limit()));
}

void Server::ReapFlood(bool stop) {
  const FloodResult r = flood_.Join(stop);
  log_.Line("flood-end sent=%llu errors=%llu ms=%lld%s%s%s%s", static_cast<unsigned long long>(r.sent),
            static_cast<unsigned long long>(r.errors), static_cast<long long>(r.ms), r.errors ? " last-error=\"" : "",
            r.errors ? std::strerror(r.lastError) : "", r.errors ? "\"" : "", r.stopped ? " stopped" : "");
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

}  // namespace

int RunServer(const Scenario& scenario, const ServerOptions& options) {
  Server server(scenario, options);
  return server.Run();
}

}  // namespace camsim
