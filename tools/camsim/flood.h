// The flood mode of the simulator: once a probe comes, a thread of its own
// sends junk datagrams at a set rate to the prober, for a bounded time.  The
// junk is what a receiver must reject: random bytes, replies that are nearly
// right, and probes.  It never holds a reply that a receiver would accept.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

inline constexpr int kMaxFloodRate = 500000;  // datagrams per second
inline constexpr int kDefaultFloodMs = 6000;
inline constexpr int kMaxFloodMs = 30000;
inline constexpr uint64_t kMaxFloodCount = 5000000;  // datagrams of one flood, whatever the rate

// `count` junk datagrams, mixed: about 40% random bytes of 1 to 1100 bytes
// (none beginning with "s", so none can begin with "system.id="), 45% nearly
// right replies (no CR, prefix 33, an address field of 16 characters, text
// after the status), 15% probes.
std::vector<std::string> MakeFloodJunk(size_t count, uint64_t seed);

struct FloodResult {
  uint64_t sent = 0;
  uint64_t errors = 0;   // datagrams that could not be sent
  int lastError = 0;     // errno of the last of them
  int64_t ms = 0;        // how long the flood ran
  bool stopped = false;  // ended by Stop() before its time
};

class Flood {
 public:
  Flood() = default;
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  ~Flood();

  // Opens the sending socket, bound to `from` (any port), and the event
  // descriptor that becomes readable when a flood has ended.
  bool Open(in_addr from, std::string& error);
  int EventFd() const { return event_; }

  // Starts a flood to `to` (its address; port 80 and its port in turn) unless
  // one is running.  Returns false when one is.
  bool Start(const sockaddr_in& to, int rate, int ms);
  bool Active() const { return thread_.joinable(); }
  bool Finished() const { return finished_.load(); }  // the thread has ended (join it)
  uint64_t Limit() const { return limit_; }

  // Joins the thread (asking it to stop first when `stop`); the result of the
  // flood that ran.
  FloodResult Join(bool stop);

 private:
  void Run(sockaddr_in to, int rate, int ms, uint64_t limit, uint64_t seed);

  int fd_ = -1;
  int event_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  uint64_t limit_ = 0;
  FloodResult result_;
};

}  // namespace camsim
