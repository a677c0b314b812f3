// The simulated cameras on the network: discovery replies on UDP port 80 and
// the web interface on TCP port 80 of every camera address.
#pragma once

#include <string>
#include <vector>

#include "scenario.h"

namespace camsim {

struct ServerOptions {
  std::string logPath;              // empty: no log; "-": standard output
  std::string readyFile;            // created once every socket is set up
  std::vector<std::string> ifaces;  // join 239.0.255.255 here too
  int trickleMs = 1000;             // interval of http=trickle
  int maxRuntimeSec = 3600;         // the simulator ends itself after this
  bool exitWithParent = false;
  int floodRate = 0;      // --flood: junk datagrams a second once a probe comes; 0 = off
  int floodMs = 6000;     // --flood-ms: how long a flood lasts
  std::string floodFrom;  // --flood-from: source address (empty: the first camera's)
};

// Runs until SIGINT/SIGTERM or the runtime limit.  Returns the exit status.
int RunServer(const Scenario& scenario, const ServerOptions& options);

}  // namespace camsim
