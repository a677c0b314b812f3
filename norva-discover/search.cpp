#include "discover/search.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

using namespace discovery;

namespace discover {

void RecordDatagram(std::vector<SocketFacts>& sockets, const DatagramSeen& seen, const NetworkInterface* arrivalNic) {
  // A datagram whose socket number has no entry in the list is left out of the counts.
  if (seen.socket < 0 || seen.socket >= static_cast<int>(sockets.size())) return;
  SocketFacts& s = sockets[static_cast<size_t>(seen.socket)];
  ++s.received;
  const int v = static_cast<int>(seen.verdict);
  ++s.verdicts[static_cast<size_t>(v)];
  const std::string sender = Dotted(seen.arrival.sender.sin_addr);
  auto& samples = s.samples[static_cast<size_t>(v)];
  // Keeps the first few different senders for each verdict; a repeated sender still raises the
  // counts above but takes no further place.
  if (samples.size() < kSamplesPerVerdict && std::find(samples.begin(), samples.end(), sender) == samples.end())
    samples.push_back(sender);
  if (seen.verdict == DatagramVerdict::Stored && arrivalNic != nullptr &&
      !InSubnetOf(*arrivalNic, seen.arrival.sender.sin_addr)) {
    ++s.otherSubnet;
    if (s.otherSubnetSamples.size() < kSamplesPerVerdict) s.otherSubnetSamples.push_back(sender);
  }
}

std::vector<SearchInterface> SearchInterfaces(const std::vector<NetworkInterface>& chosen) {
  std::vector<SearchInterface> interfaces;
  for (const NetworkInterface& nic : chosen) {
    SearchInterface i;
    i.index = nic.index;
    i.name = nic.name;
    // Only the first address is handed on; an interface without one keeps the default value.
    if (!nic.addresses.empty()) i.address = nic.addresses.front().address;
    i.addressText = FirstAddressText(nic);
    interfaces.push_back(i);
  }
  return interfaces;
}

bool SearchWasPartial(const SearchFacts& facts, bool tableFull) {
  return tableFull || std::any_of(facts.sockets.begin(), facts.sockets.end(), [](const SocketFacts& s) {
           return s.openError != 0 || s.tieError != 0 || s.bindError != 0 || s.joinError != 0 || s.sendErrors > 0;
         });
}

// If the routing table cannot be opened, no line is read and the answer is false.
bool HasDefaultRoute() {
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    char name[64] = {};
    // Destination starts at a nonzero value and all four fields must parse, so a malformed line is
    // not taken for a default route, whose destination is 0.
    unsigned destination = 1, gateway = 0, flags = 0;
    if (std::sscanf(line.c_str(), "%63s %x %x %x", name, &destination, &gateway, &flags) == 4 && destination == 0 &&
        (flags & 0x1) != 0)
      return true;
  }
  return false;
}

}  // namespace discover
