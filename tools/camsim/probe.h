// The probe client: sends one discovery probe and prints what comes back.
#pragma once

#include <string>

namespace camsim {

struct ProbeOptions {
  enum class Target { None, Broadcast, Unicast, Multicast } target = Target::None;
  std::string to;           // --to ADDR, or the interface address of --multicast
  std::string bind;         // local ADDR[:PORT] of the sending socket
  std::string listenGroup;  // also take replies sent to 239.0.255.254 on this interface address
  int waitMs = 1500;
};

int RunProbe(const ProbeOptions& options);

}  // namespace camsim
