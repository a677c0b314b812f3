#include "scenario.h"

#include <arpa/inet.h>

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>

#include "text.h"

namespace camsim {

const char* const kScenarioHelp = R"(SCENARIO FILE
  One statement per line; "#" starts a comment; tokens are separated by blanks.
  Values are percent-decoded: write %20 for a blank, %25 for "%", %0D%0A for CR LF.

  defaults OPTION...                  options for every later camera/range line
  camera MODEL ADDRESS/PREFIX OPTION...
  range MODEL[,MODEL...] FIRST/PREFIX COUNT OPTION...
        COUNT cameras from FIRST upwards (host parts .0 and .255 are skipped);
        the models are used in turn.

  PREFIX is the text the reply states after "/" (normally 0..32).

  Discovery options:
    reply=unicast|group|both|none   unicast: to the probe's sender address and port;
                                    group: to 239.0.255.254:80 (default unicast)
    hears=any|broadcast|group       which probes sent to many it answers: the
                                    limited broadcast, the multicast to
                                    239.0.255.255, or both (default any)
    malformed                       the reply ends "200 OK\n" (no CR)
    oversize[=N]                    a valid reply, a NUL byte, filler: N bytes in all
                                    (default 1100; N > 1024)
    dup=MODEL                       after the reply, a second reply with the same
                                    address and another model
    burst=N                         send the reply N times at once (1..10000)
    raw=TEXT                        send TEXT instead of the reply
    delay=MS                        the reply (every datagram of it) goes out MS
                                    milliseconds after the probe came (0..10000,
                                    default 0); each probe gets its own reply

  HTTP options (TCP port 80 on the camera's address):
    password=TEXT                   Basic credentials "admin:TEXT" (default empty)
    rev=V net=V sys=V cam=V lens=V  system.software.revision and its (net) (sys)
                                    (cam) (lens) forms
    mode=V                          system.mode (default: the model)
    version=V                       the version after "Version:" in GetVersion.cgi
    p:NAME=V                        any further parameter NAME
                                    A value "-" removes the parameter / page.
    http=ok|refuse|nosyn|silent|trickle|close-early|401|500|302|long|value401
                                    nosyn: a connection attempt gets no answer
                                    at all (the SYN is dropped), so a client's
                                    connect runs into its own time-out; the
                                    camera still answers discovery
    after=keep|close                keep the connection after an answer (default)
                                    or close it
    body=length|chunked             answers framed by Content-Length (default) or
                                    in chunked transfer coding, the body in three
                                    chunks
    http-delay=MS                   each answer goes out MS milliseconds after its
                                    request came (0..10000, default 0), as over a
                                    slow link; the other cameras go on meanwhile
  Defaults of the version texts, from the address a.b.c.d: rev Rc.d, net Nc.d,
  sys Sc.d, cam Cc.d, lens Lc.d, and version c.d with each number given two
  digits at least (10.77.1.5 gives R1.5 ... and version 01.05).
)";

const char* ReplyModeName(ReplyMode m) {
  switch (m) {
    case ReplyMode::Unicast:
      return "unicast";
    case ReplyMode::Group:
      return "group";
    case ReplyMode::Both:
      return "both";
    case ReplyMode::None:
      return "none";
  }
  return "?";
}

const char* HttpFaultName(HttpFault f) {
  switch (f) {
    case HttpFault::None:
      return "ok";
    case HttpFault::Refuse:
      return "refuse";
    case HttpFault::NoSyn:
      return "nosyn";
    case HttpFault::Silent:
      return "silent";
    case HttpFault::Trickle:
      return "trickle";
    case HttpFault::CloseEarly:
      return "close-early";
    case HttpFault::Unauthorized:
      return "401";
    case HttpFault::ServerError:
      return "500";
    case HttpFault::Redirect:
      return "302";
    case HttpFault::Long:
      return "long";
    case HttpFault::Value401:
      return "value401";
  }
  return "?";
}

namespace {

// Options as written, before they meet a camera's address and model.
struct Options {
  std::string password;
  ReplyMode reply = ReplyMode::Unicast;
  bool hearsBroadcast = true;
  bool hearsGroup = true;
  bool malformed = false;
  size_t oversize = 0;
  std::optional<std::string> dupModel;
  int burst = 1;
  std::optional<std::string> raw;
  int delayMs = 0;
  int httpDelayMs = 0;
  HttpFault http = HttpFault::None;
  bool closeAfterAnswer = false;
  bool chunked = false;
  // parameter name -> value; "-" removes it.  "GetVersion.cgi" is the page.
  std::map<std::string, std::string> overrides;
};

// Maps short keys to the names used in Options::overrides, so "rev" and
// "p:system.software.revision" fill the same entry and the later one wins.
const std::map<std::string, std::string>& ShortNames() {
  static const std::map<std::string, std::string> names = {
      {"rev", "system.software.revision"},
      {"net", "system.software.revision(net)"},
      {"sys", "system.software.revision(sys)"},
      {"cam", "system.software.revision(cam)"},
      {"lens", "system.software.revision(lens)"},
      {"mode", "system.mode"},
      {"version", "GetVersion.cgi"},
  };
  return names;
}

// from_chars must consume the whole text, so "12x", "+5" and a number too big for long long fail.
// A number outside lo..hi is refused only after it has been stored in out, so out counts only when
// the result is true.
bool ParseInt(std::string_view s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= lo && out <= hi;
}

bool ApplyOption(Options& o, std::string_view token, std::string& error) {
  const size_t eq = token.find('=');
  const std::string key(token.substr(0, eq));
  const bool hasValue = eq != std::string_view::npos;
  std::string value;
  if (hasValue && !PercentDecode(token.substr(eq + 1), value)) {
    error = "bad %-escape in \"" + std::string(token) + "\"";
    return false;
  }
  long long n = 0;
  if (key == "password") {
    o.password = value;
  } else if (key == "hears") {
    if (value == "any" || value == "broadcast" || value == "group") {
      o.hearsBroadcast = value != "group";
      o.hearsGroup = value != "broadcast";
    } else {
      error = "hears must be any, broadcast or group";
      return false;
    }
  } else if (key == "reply") {
    if (value == "unicast")
      o.reply = ReplyMode::Unicast;
    else if (value == "group")
      o.reply = ReplyMode::Group;
    else if (value == "both")
      o.reply = ReplyMode::Both;
    else if (value == "none")
      o.reply = ReplyMode::None;
    else {
      error = "reply must be unicast, group, both or none";
      return false;
    }
  } else if (key == "malformed") {
    if (hasValue && value != "0" && value != "1") {
      error = "malformed takes 0 or 1";
      return false;
    }
    o.malformed = !hasValue || value == "1";
  } else if (key == "oversize") {
    if (!hasValue)
      o.oversize = 1100;
    else if (value == "0")
      o.oversize = 0;
    else if (ParseInt(value, 1025, kMaxDatagram, n))
      o.oversize = size_t(n);
    else {
      error = "oversize must be 0 or 1025.." + std::to_string(kMaxDatagram);
      return false;
    }
  } else if (key == "dup") {
    if (hasValue && value == "-")
      o.dupModel.reset();
    else
      o.dupModel = value;
  } else if (key == "burst") {
    if (!ParseInt(value, 1, kMaxBurst, n)) {
      error = "burst must be 1.." + std::to_string(kMaxBurst);
      return false;
    }
    o.burst = int(n);
  } else if (key == "raw") {
    if (value.empty() || value.size() > kMaxDatagram) {
      error = "raw needs 1.." + std::to_string(kMaxDatagram) + " bytes";
      return false;
    }
    o.raw = value;
  } else if (key == "delay") {
    if (!ParseInt(value, 0, kMaxDelayMs, n)) {
      error = "delay must be 0.." + std::to_string(kMaxDelayMs) + " ms";
      return false;
    }
    o.delayMs = int(n);
  } else if (key == "http-delay") {
    if (!ParseInt(value, 0, kMaxDelayMs, n)) {
      error = "http-delay must be 0.." + std::to_string(kMaxDelayMs) + " ms";
      return false;
    }
    o.httpDelayMs = int(n);
  } else if (key == "http") {
    static const std::map<std::string, HttpFault> faults = {
        {"ok", HttpFault::None},           {"refuse", HttpFault::Refuse},   {"nosyn", HttpFault::NoSyn},
        {"silent", HttpFault::Silent},     {"trickle", HttpFault::Trickle}, {"close-early", HttpFault::CloseEarly},
        {"401", HttpFault::Unauthorized},  {"500", HttpFault::ServerError}, {"302", HttpFault::Redirect}, {"long", HttpFault::Long},
        {"value401", HttpFault::Value401},
    };
    auto it = faults.find(value);
    if (it == faults.end()) {
      error = "unknown http fault \"" + value + "\"";
      return false;
    }
    o.http = it->second;
  } else if (key == "after") {
    if (value == "keep")
      o.closeAfterAnswer = false;
    else if (value == "close")
      o.closeAfterAnswer = true;
    else {
      error = "after must be keep or close";
      return false;
    }
  } else if (key == "body") {
    if (value == "length")
      o.chunked = false;
    else if (value == "chunked")
      o.chunked = true;
    else {
      error = "body must be length or chunked";
      return false;
    }
  } else if (ShortNames().count(key)) {
    if (!hasValue) {
      error = key + " needs a value";
      return false;
    }
    o.overrides[ShortNames().at(key)] = value;
  } else if (StartsWith(key, "p:") && key.size() > 2) {
    if (!hasValue) {
      error = key + " needs a value";
      return false;
    }
    std::string name;
    if (!PercentDecode(std::string_view(key).substr(2), name)) {
      error = "bad %-escape in " + key;
      return false;
    }
    o.overrides[name] = value;
  } else {
    error = "unknown option \"" + key + "\"";
    return false;
  }
  return true;
}

std::string Two(unsigned v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

Camera MakeCamera(const Options& o, int line, const std::string& model, in_addr addr, const std::string& prefix) {
  Camera c;
  c.line = line;
  c.model = model;
  c.address = addr;
  c.addressText = AddressText(addr);
  c.prefix = prefix;
  c.password = o.password;
  const uint32_t h = ntohl(addr.s_addr);
  const std::string cd = std::to_string((h >> 8) & 0xff) + "." + std::to_string(h & 0xff);
  c.params["system.software.revision"] = "R" + cd;
  c.params["system.software.revision(net)"] = "N" + cd;
  c.params["system.software.revision(sys)"] = "S" + cd;
  c.params["system.software.revision(cam)"] = "C" + cd;
  c.params["system.software.revision(lens)"] = "L" + cd;
  c.params["system.mode"] = model;
  c.version = Two((h >> 8) & 0xff) + "." + Two(h & 0xff);
  for (const auto& [name, value] : o.overrides) {
    if (name == "GetVersion.cgi") {
      if (value == "-")
        c.version.reset();
      else
        c.version = value;
    } else if (value == "-") {
      c.params.erase(name);
    } else {
      c.params[name] = value;
    }
  }
  c.reply = o.reply;
  c.hearsBroadcast = o.hearsBroadcast;
  c.hearsGroup = o.hearsGroup;
  c.malformed = o.malformed;
  c.oversize = o.oversize;
  c.dupModel = o.dupModel;
  c.burst = o.burst;
  c.raw = o.raw;
  c.delayMs = o.delayMs;
  c.httpDelayMs = o.httpDelayMs;
  c.http = o.http;
  c.closeAfterAnswer = o.closeAfterAnswer;
  c.chunked = o.chunked;
  return c;
}

// "a.b.c.d/PREFIX" -> address and prefix text.
bool SplitAddress(std::string_view token, in_addr& addr, std::string& prefix, std::string& error) {
  // The first "/" splits, and the prefix is kept as free text: it is not checked as a number, so
  // 99 or letters pass into the reply as they stand.
  const size_t slash = token.find('/');
  if (slash == std::string_view::npos) {
    error = "address needs /PREFIX";
    return false;
  }
  if (!ParseAddress(token.substr(0, slash), addr)) {
    error = "bad IPv4 address \"" + std::string(token.substr(0, slash)) + "\"";
    return false;
  }
  if (!PercentDecode(token.substr(slash + 1), prefix)) {
    error = "bad %-escape in prefix";
    return false;
  }
  return true;
}

}  // namespace

// Cameras are appended to out, which is not cleared; after a failure it still holds those added
// before the error, so a false result means out is incomplete.
bool ParseScenario(std::istream& in, const std::string& name, Scenario& out, std::string& error) {
  Options defaults;
  std::set<uint32_t> seen;
  std::string text;
  int line = 0;
  auto fail = [&](const std::string& why) {
    error = name + ":" + std::to_string(line) + ": " + why;
    return false;
  };
  auto add = [&](Camera c) {
    if (out.cameras.size() >= kMaxCameras) return fail("more than " + std::to_string(kMaxCameras) + " cameras");
    // insert reports false in .second for an address already taken; the set spans the entire
    // input, so a range may not overlap a camera line either.
    if (!seen.insert(c.address.s_addr).second) return fail("address " + c.addressText + " used twice");
    out.cameras.push_back(std::move(c));
    return true;
  };
  while (std::getline(in, text)) {
    ++line;
    std::vector<std::string> tokens;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
      // A "#" counts only at the start of a token, so password=a#b keeps it.
      if (w[0] == '#') break;
      tokens.push_back(w);
    }
    if (tokens.empty()) continue;
    const std::string& kind = tokens[0];
    std::string why;
    if (kind == "defaults") {
      // Applied to the running defaults, so a second defaults line adds to the first, and cameras
      // already made stay as they are.
      for (size_t i = 1; i < tokens.size(); ++i)
        if (!ApplyOption(defaults, tokens[i], why)) return fail(why);
    } else if (kind == "camera") {
      if (tokens.size() < 3) return fail("camera MODEL ADDRESS/PREFIX [OPTION...]");
      std::string model, prefix;
      in_addr addr{};
      if (!PercentDecode(tokens[1], model)) return fail("bad %-escape in model");
      if (!SplitAddress(tokens[2], addr, prefix, why)) return fail(why);
      Options o = defaults;
      for (size_t i = 3; i < tokens.size(); ++i)
        if (!ApplyOption(o, tokens[i], why)) return fail(why);
      if (!add(MakeCamera(o, line, model, addr, prefix))) return false;
    } else if (kind == "range") {
      if (tokens.size() < 4) return fail("range MODEL[,MODEL...] FIRST/PREFIX COUNT [OPTION...]");
      std::vector<std::string> models;
      std::istringstream list(tokens[1]);
      // The list is split before decoding, so a model containing a comma can be written with %2C.
      for (std::string m; std::getline(list, m, ',');) {
        std::string decoded;
        if (!PercentDecode(m, decoded)) return fail("bad %-escape in model");
        models.push_back(decoded);
      }
      if (models.empty()) return fail("range needs at least one model");
      std::string prefix;
      in_addr addr{};
      if (!SplitAddress(tokens[2], addr, prefix, why)) return fail(why);
      long long count = 0;
      if (!ParseInt(tokens[3], 1, kMaxCameras, count)) return fail("COUNT must be 1.." + std::to_string(kMaxCameras));
      Options o = defaults;
      for (size_t i = 4; i < tokens.size(); ++i)
        if (!ApplyOption(o, tokens[i], why)) return fail(why);
      uint32_t h = ntohl(addr.s_addr);
      for (long long k = 0; k < count; ++k, ++h) {
        while ((h & 0xff) == 0 || (h & 0xff) == 0xff) {
          if (h == 0xffffffffu) return fail("range runs past 255.255.255.254");
          ++h;
        }
        in_addr a{htonl(h)};
        // The model follows k, not the address, so skipped addresses do not upset the rotation:
        // with three models the fourth camera gets the first one again.
        if (!add(MakeCamera(o, line, models[size_t(k) % models.size()], a, prefix))) return false;
        if (h == 0xffffffffu && k + 1 < count) return fail("range runs past 255.255.255.254");
      }
    } else {
      return fail("unknown statement \"" + kind + "\" (defaults, camera or range)");
    }
  }
  if (out.cameras.empty()) {
    line = 0;
    return fail("no cameras");
  }
  return true;
}

bool LoadScenarioFile(const std::string& path, Scenario& out, std::string& error) {
  std::ifstream f(path);
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  return ParseScenario(f, path, out, error);
}

std::vector<Datagram> DiscoveryDatagrams(const Camera& cam) {
  std::string reply;
  // raw replaces the text together with its ending, so malformed has no effect on it, while
  // padding and dup below still apply.
  if (cam.raw) {
    reply = *cam.raw;
  } else {
    reply = "system.id=" + cam.model + "(" + cam.addressText + "/" + cam.prefix + ")&200 OK" +
            (cam.malformed ? "\n" : "\r\n");
  }
  if (cam.oversize > reply.size()) {
    // The reply stays valid up to the NUL byte, so a receiver that cut the
    // datagram at 1024 bytes instead of dropping it would take this camera in.
    reply += '\0';
    // The NUL is already counted in size(): a 40-byte reply with oversize 1100 is now 41 bytes,
    // gets 1059 of filler and ends at exactly 1100.
    reply.append(cam.oversize - reply.size(), 'x');
  }
  // burst multiplies the first datagram only; the dup reply goes out once.
  std::vector<Datagram> out{{reply, cam.burst}};
  if (cam.dupModel) {
    // Built from the fields, not from reply, so it keeps the normal CR LF ending even when the
    // first one is raw, malformed or padded.
    out.push_back({"system.id=" + *cam.dupModel + "(" + cam.addressText + "/" + cam.prefix + ")&200 OK\r\n", 1});
  }
  return out;
}

}  // namespace camsim
