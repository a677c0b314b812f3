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
  bool bridgeOrTunnel = false;  // see NetworkInterface
  std::string ifName{};         // without an address label's ":1"
};

// Every local IPv4 address, one row each, in the order an operator's machine
// wants its interface slots: the plain links (Ethernet, Wi-Fi, a VLAN on
// one) that are up and running first, then the bridges and tunnels that are
// up and running (Docker, libvirt, a VPN), then the other interfaces, the
// loopback last; within each group by interface index, and an interface's
// addresses in the kernel's order.  False when the table cannot be read.
bool GetIpv4AddressTable(std::vector<Ipv4AddressRow>& rows);

// Puts rows in the table's order (see GetIpv4AddressTable); stable.
void OrderIpv4AddressTable(std::vector<Ipv4AddressRow>& rows);

}  // namespace platform
