// The scenario: which cameras the simulator plays and how each misbehaves.
// The file format is described in README.md and in `norva-camsim --help`.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace camsim {

enum class ReplyMode { Unicast, Group, Both, None };

enum class HttpFault {
  None,          // answers as a healthy camera
  Refuse,        // no listener: a connection attempt is refused (RST)
  NoSyn,         // a connection attempt gets no answer at all (the SYN is dropped)
  Silent,        // accepts and reads, never answers
  Trickle,       // answers one byte per trickle interval
  CloseEarly,    // sends the answer up to the "&200 OK" marker, then closes
  Unauthorized,  // answers every request with 401
  ServerError,   // answers every request with 500
  Redirect,      // answers every request with 302 and a body that holds the value asked
  Long,          // puts more than 2000 bytes in front of the value
  Value401,      // every value it reports contains "401"
};

const char* ReplyModeName(ReplyMode m);
const char* HttpFaultName(HttpFault f);

inline constexpr size_t kMaxCameras = 4096;
inline constexpr int kMaxBurst = 10000;
inline constexpr size_t kMaxDatagram = 65000;
inline constexpr int kMaxDelayMs = 10000;

struct Camera {
  int line = 0;  // line of the scenario file that made it
  std::string model;
  std::string addressText;  // dotted text, as it stands in the reply
  in_addr address{};
  std::string prefix;    // text after "/" in the reply
  std::string password;  // Basic credentials are "admin:" + password
  // Parameter name -> value, answered to GET /api/param?NAME.
  std::map<std::string, std::string> params;
  std::optional<std::string> version;  // GET /GetVersion.cgi; none = no such page

  ReplyMode reply = ReplyMode::Unicast;
  // Which of the probes sent to many the camera hears: a camera on a switch
  // that drops multicast hears only the limited broadcast, one behind a
  // router that forwards the group only the multicast.
  bool hearsBroadcast = true;
  bool hearsGroup = true;
  bool malformed = false;               // "200 OK\n" instead of "200 OK\r\n"
  size_t oversize = 0;                  // 0 = off, else total datagram size (> 1024)
  std::optional<std::string> dupModel;  // a second reply, same address, this model
  int burst = 1;                        // how many copies of the reply go out
  std::optional<std::string> raw;       // send these bytes instead of the reply
  int delayMs = 0;                      // the reply goes out this long after the probe
  int httpDelayMs = 0;                  // each HTTP answer goes out this long after its request

  HttpFault http = HttpFault::None;
  bool closeAfterAnswer = false;  // after=close: close once answered
  bool chunked = false;           // body=chunked: answers in chunked transfer coding
};

struct Scenario {
  std::vector<Camera> cameras;
};

// Reads a scenario; on failure returns false with "file:line: reason" in error.
bool ParseScenario(std::istream& in, const std::string& name, Scenario& out, std::string& error);
bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error);

// The datagrams a camera sends for one probe, in order: each text with the
// number of times it goes out back to back.
struct Datagram {
  std::string bytes;
  int copies = 1;
};
std::vector<Datagram> DiscoveryDatagrams(const Camera& cam);

// The scenario syntax, for --help.
extern const char* const kScenarioHelp;

}  // namespace camsim
