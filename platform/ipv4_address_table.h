// The kernel's table of local IPv4 addresses with their interfaces.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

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

// True when `address` lies in the subnet of `local` (its address and
// prefix length).
bool InSubnet(in_addr address, in_addr local, int prefixLength);

}  // namespace platform
