// The local network interfaces, each with its IPv4 addresses and subnets,
// as getifaddrs gives them.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace platform {

struct InterfaceAddress {
  in_addr address;
  int prefixLength;
};

struct NetworkInterface {
  std::string name;
  unsigned index = 0;
  bool up = false;
  bool running = false;
  bool loopback = false;
  // A bridge or a bridge's port, a tunnel (tun/tap, WireGuard or any other
  // link without Ethernet framing) or a point-to-point link: a laptop's
  // Docker, libvirt and VPN links, not the NIC a camera is plugged into.
  bool bridgeOrTunnel = false;
  std::vector<InterfaceAddress> addresses;  // IPv4, in the kernel's order
};

// Every interface with its IPv4 addresses, in the kernel's order (one record
// per interface; an address label such as eth0:1 counts as eth0).  Empty
// when the table cannot be read.  Whether a link is a bridge or tunnel is
// read from /sys/class/net/NAME (bridge, brport, tun_flags, type).
std::vector<NetworkInterface> ReadNetworkInterfaces();

// The address in dotted-decimal form.
std::string DottedAddress(in_addr address);

// An IPv4 subnet: an address and a prefix length.
struct Subnet {
  in_addr address{};
  int prefixLength = 32;
};

// True when `address` lies in the subnet of `local` (its address and
// prefix length).
bool InSubnet(in_addr address, in_addr local, int prefixLength);

// True when `address` lies in the subnet of one of the interface's addresses.
bool InSubnetOf(const NetworkInterface& nic, in_addr address);

}  // namespace platform
