// norva-discover's side of the search: the search engine (discovery/) runs
// over one socket per interface (any number of them) plus the broadcast
// socket; here is what the explanation records of every datagram, and the
// routing fact it names.
#pragma once

#include <string>
#include <vector>

#include "discover/interfaces.h"
#include "discovery/search_engine.h"
#include "discovery/search_sockets.h"
#include "platform/port80.h"

namespace discover {

struct SearchFacts {
  std::vector<discovery::SocketFacts> sockets;  // 0: broadcast, then the interfaces
  bool defaultRoute = true;
  std::string port80Helper;   // the path of the port-80 helper, for the capability hint
  bool port80Nosuid = false;  // it has the capability on a file system mounted nosuid
  platform::Port80Holder port80Holder;  // what holds UDP port 80, when a socket found it in use
};

constexpr int kSamplesPerVerdict = 3;

// Counts one datagram on its socket.  `arrivalNic` is the interface it came
// in by (null when unknown); a listed camera whose reply came from outside
// that interface's subnets is counted as such.
void RecordDatagram(std::vector<discovery::SocketFacts>& sockets, const discovery::DatagramSeen& seen,
                    const NetworkInterface* arrivalNic);

// The interfaces as the search's sockets take them.
std::vector<discovery::SearchInterface> SearchInterfaces(const std::vector<NetworkInterface>& chosen);

// True when the kernel's IPv4 routing table has a default route.
bool HasDefaultRoute();

}  // namespace discover
