// The table of local IPv4 addresses, one row an address, in the order the
// window's interface slots take them (drawn from ReadNetworkInterfaces).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/network_interfaces.h"  // InSubnet

namespace platform {

struct Ipv4AddressRow {
  std::uint32_t ifIndex;
  in_addr address;
  int prefixLength = 32;  // of the address's subnet
  bool upAndRunning = false;
  bool loopback = false;
  std::string ifName{};  // without an address label's ":1"
};

// Every local IPv4 address, one row each.  The interfaces that are up and
// running and not the loopback come first, then the other interfaces, the
// loopback last; within each group by interface index, and an interface's
// addresses in the kernel's order.  False when the table cannot be read.
bool GetIpv4AddressTable(std::vector<Ipv4AddressRow>& rows);

// Puts rows in the table's order (see GetIpv4AddressTable); stable.
void OrderIpv4AddressTable(std::vector<Ipv4AddressRow>& rows);

}  // namespace platform
