// norva-camsim: plays many NORVA IP cameras at once, for tests and demos.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "flood.h"
#include "probe.h"
#include "scenario.h"
#include "server.h"
#include "text.h"

namespace {

const char* const kUsage = R"(norva-camsim: a simulator of NORVA IP cameras (discovery and web interface)

USAGE
  norva-camsim run SCENARIO [--log FILE] [--ready-file FILE] [--iface NAME]...
                            [--trickle-ms MS] [--max-runtime SEC] [--exit-with-parent]
                            [--flood RATE [--flood-ms MS] [--flood-from ADDR]]
      Plays every camera of SCENARIO until SIGINT/SIGTERM or --max-runtime
      (default 3600 s).  Each camera address must already be on an interface.
      Discovery: UDP 0.0.0.0:80 takes the broadcast probe and the probe sent to
      239.0.255.255 (joined on every interface that holds a camera, and on each
      --iface); a probe sent to a camera's own address reaches that camera only.
      Every camera on the interface a probe came in by answers "system.id\r\n"
      with one reply "system.id=MODEL(ADDRESS/PREFIX)&200 OK\r\n", sent from a
      socket bound to its own address and port 80.
      HTTP on TCP port 80 of each camera address:
        GET /api/param?NAME       Basic "admin:PASSWORD" required (401 if not);
                                  answers "NAME=VALUE&200 OK"; unknown NAME: 404
        GET /api/param?NAME=VALUE sets NAME, answers "NAME=VALUE&200 OK"
        GET /GetVersion.cgi       no credentials; answers "...Version:VERSION"
        GET /NAME=VALUE           no credentials; answers "NAME=VALUE&200 OK"
      After an answer the connection stays open until the client closes it
      (unless after=close); 400/404/405 answers close it, as the answers to
      a request that is not understood.  The GetVersion.cgi answer has no
      "&200 OK" marker: on an open connection a client knows its end only by
      its framing, Content-Length or (body=chunked) the last chunk.
      --log FILE gets one line per event, bytes escaped ("-" for standard
      output): udp-rx (a datagram received, with sender, destination and
      interface), udp-tx (replies sent), http-accept, http-req (one request,
      with any empty lines right behind it), http-extra (empty lines that came
      apart), http-ans (the answer), http-close, and http-bytes (at the close:
      every byte the client sent on that connection, however it was segmented).
      The log holds the Authorization headers as sent, so it is always a new
      file of mode 0600: a regular file of the same user at FILE (an earlier
      run's log) is replaced, a symbolic link or any other file is refused.
      --trickle-ms sets the byte interval of http=trickle (default 1000).
      A camera with delay=MS answers each probe MS milliseconds after it came
      (the log has udp-delay when the probe comes, udp-tx when the reply goes).
      --flood RATE (1..500000): once a probe comes, a thread of its own sends
      junk datagrams, about RATE a second, to the prober's address at UDP port
      80 and at the probe's source port in turn, for --flood-ms MS (default
      6000, at most 30000) and at most RATE*MS/1000 (and 5000000) of them,
      from a socket bound to --flood-from ADDR (default: the first camera's
      address; any port).  The junk is what a receiver must reject: random
      bytes of 1 to 1100 bytes, replies that are nearly right (no CR, prefix
      33, an address of 16 characters, text after the status, "200 OK\r"
      without LF) and probes; never a reply that a receiver would accept.  A
      probe during a flood starts no second one; a probe after it has ended
      starts a new one.  Log: flood-start to=ADDR ports=80,PORT rate=N ...,
      flood-end sent=N errors=N ms=N (with "stopped" when SIGTERM/SIGINT or
      --max-runtime cut it short).

  norva-camsim probe (--broadcast | --to ADDR | --multicast IFADDR)
                     [--bind ADDR[:PORT]] [--listen-group IFADDR] [--wait MS]
      Sends one probe "system.id\r\n" to UDP port 80 of 255.255.255.255, of
      ADDR, or of 239.0.255.255 out of the interface with IFADDR, then prints
      every datagram that comes back within MS (default 1500) milliseconds.
      --listen-group also takes replies sent to 239.0.255.254:80 on the
      interface with IFADDR.

  norva-camsim check SCENARIO       reads SCENARIO and lists its cameras
  norva-camsim addresses SCENARIO   prints each camera's address, one a line

  run and probe work only inside a network namespace made with "ip netns add"
  (as the test LAN does), never on the machine's own network, unless
  --allow-default-netns is given.

)";

[[noreturn]] void Usage(int status) {
  std::fputs(kUsage, status == 0 ? stdout : stderr);
  std::fputs(camsim::kScenarioHelp, status == 0 ? stdout : stderr);
  std::exit(status);
}

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "norva-camsim: %s\n", message.c_str());
  std::exit(2);
}

// True when this process runs in a network namespace made with
// "ip netns add" (one of /run/netns), such as the test LAN builds.
bool InNamedNetns() {
  struct stat self {};
  if (stat("/proc/self/ns/net", &self) != 0) return false;
  DIR* dir = opendir("/run/netns");
  if (!dir) return false;
  bool found = false;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    struct stat ns {};
    const std::string path = std::string("/run/netns/") + e->d_name;
    if (stat(path.c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

int ParseNumber(const std::string& text, int lo, int hi, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < lo || v > hi)
    Fail(std::string(what) + " must be " + std::to_string(lo) + ".." + std::to_string(hi));
  return int(v);
}

camsim::Scenario Load(const std::string& path) {
  camsim::Scenario s;
  std::string error;
  if (!camsim::LoadScenarioFile(path, s, error)) Fail(error);
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) Usage(2);
  const std::string command = args[0];
  if (command == "--help" || command == "-h" || command == "help") Usage(0);

  bool allowDefaultNetns = false;
  bool floodSub = false;  // --flood-ms or --flood-from given
  std::vector<std::string> positional;
  camsim::ServerOptions server;
  camsim::ProbeOptions probe;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h")
      Usage(0);
    else if (a == "--allow-default-netns")
      allowDefaultNetns = true;
    else if (a == "--log")
      server.logPath = value();
    else if (a == "--ready-file")
      server.readyFile = value();
    else if (a == "--iface")
      server.ifaces.push_back(value());
    else if (a == "--trickle-ms")
      server.trickleMs = ParseNumber(value(), 1, 60000, "--trickle-ms");
    else if (a == "--max-runtime")
      server.maxRuntimeSec = ParseNumber(value(), 1, 86400, "--max-runtime");
    else if (a == "--exit-with-parent")
      server.exitWithParent = true;
    else if (a == "--flood")
      server.floodRate = ParseNumber(value(), 1, camsim::kMaxFloodRate, "--flood");
    else if (a == "--flood-ms") {
      server.floodMs = ParseNumber(value(), 1, camsim::kMaxFloodMs, "--flood-ms");
      floodSub = true;
    } else if (a == "--flood-from") {
      server.floodFrom = value();
      in_addr check{};
      if (!camsim::ParseAddress(server.floodFrom, check)) Fail("--flood-from needs an IPv4 address");
      floodSub = true;
    } else if (a == "--broadcast")
      probe.target = camsim::ProbeOptions::Target::Broadcast;
    else if (a == "--to") {
      probe.target = camsim::ProbeOptions::Target::Unicast;
      probe.to = value();
    } else if (a == "--multicast") {
      probe.target = camsim::ProbeOptions::Target::Multicast;
      probe.to = value();
    } else if (a == "--bind")
      probe.bind = value();
    else if (a == "--listen-group")
      probe.listenGroup = value();
    else if (a == "--wait")
      probe.waitMs = ParseNumber(value(), 0, 60000, "--wait");
    else if (!a.empty() && a[0] == '-')
      Fail("unknown option " + a + " (see --help)");
    else
      positional.push_back(a);
  }

  if (command == "check" || command == "addresses") {
    if (positional.size() != 1) Fail(command + " needs one SCENARIO");
    const camsim::Scenario s = Load(positional[0]);
    for (const auto& c : s.cameras) {
      if (command == "addresses") {
        std::printf("%s\n", c.addressText.c_str());
        continue;
      }
      std::printf("%s model=\"%s\" prefix=\"%s\" reply=%s http=%s password-length=%zu line=%d%s\n",
                  c.addressText.c_str(), camsim::Escape(c.model).c_str(), camsim::Escape(c.prefix).c_str(),
                  camsim::ReplyModeName(c.reply), camsim::HttpFaultName(c.http), c.password.size(), c.line,
                  c.delayMs > 0 ? (" delay=" + std::to_string(c.delayMs)).c_str() : "");
    }
    if (command == "check") std::printf("cameras=%zu\n", s.cameras.size());
    return 0;
  }
  if (command == "run" && floodSub && server.floodRate == 0) Fail("--flood-ms and --flood-from need --flood RATE");
  if (command == "run" || command == "probe") {
    if (!InNamedNetns() && !allowDefaultNetns)
      Fail(command + " runs only inside a network namespace made for tests (see --help)");
    if (command == "probe") {
      if (!positional.empty()) Fail("probe takes no SCENARIO");
      return camsim::RunProbe(probe);
    }
    if (positional.size() != 1) Fail("run needs one SCENARIO");
    const camsim::Scenario s = Load(positional[0]);
    return camsim::RunServer(s, server);
  }
  Fail("unknown command " + command + " (see --help)");
}
