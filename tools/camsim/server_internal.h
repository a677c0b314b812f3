// What the files of the simulator's server share: the protocol's port, probe
// and groups, the state of each camera and each connection, the delayed
// replies, and the Server class.  Its members are defined by job:
//   server.cpp              the event loop, its timers and RunServer
//   server_setup.cpp        the sockets and everything else set up at start
//   server_discovery.cpp    probes in, replies out, the flood a probe starts
//   server_connections.cpp  the web interface's TCP connections
//   server_http.cpp         the requests on a connection and their answers
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flood.h"
#include "scenario.h"
#include "server.h"
#include "server_log.h"

namespace camsim::server_internal {

inline constexpr uint16_t kPort = 80;
inline constexpr const char* kProbe = "system.id\r\n";
inline constexpr const char* kProbeGroup = "239.0.255.255";
inline constexpr const char* kReplyGroup = "239.0.255.254";

enum Kind : uint64_t { kWildcardUdp = 1, kCameraUdp = 2, kListener = 3, kConnection = 4, kSignal = 5, kFlood = 6 };

inline uint64_t Tag(Kind k, uint64_t index) { return (uint64_t(k) << 56) | index; }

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

}  // namespace camsim::server_internal
