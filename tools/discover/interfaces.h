// The local interfaces a search can use.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace discover {

struct InterfaceAddress {
  in_addr address;
  int prefixLength;
};

struct NetworkInterface {
  std::string name;
  unsigned index = 0;
  bool up = false;
  bool loopback = false;
  std::vector<InterfaceAddress> addresses;  // IPv4, in the kernel's order
};

// Every interface with its IPv4 addresses, in the kernel's order (one record
// per interface; an address label such as eth0:1 counts as eth0).
std::vector<NetworkInterface> ReadNetworkInterfaces();

struct InterfaceChoice {
  std::vector<NetworkInterface> chosen;
  std::string error;  // empty when the choice can be searched
};

// With no names: every interface that is up, has an IPv4 address and is not
// the loopback.  With names: those interfaces, in the order given (each
// once), each of which must exist, be up and have an IPv4 address.
InterfaceChoice ChooseInterfaces(const std::vector<NetworkInterface>& all, const std::vector<std::string>& names);

// True when `sender` lies in the subnet of one of the interface's addresses.
bool InSubnetOf(const NetworkInterface& nic, in_addr sender);

// "10.77.0.1/16", the interface's first address.
std::string FirstAddressText(const NetworkInterface& nic);

std::string Dotted(in_addr address);

}  // namespace discover
