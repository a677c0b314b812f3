/*
 * Builds the list of interfaces with their IPv4 addresses and answers subnet questions about them.
 * getifaddrs yields an entry per address, so entries are merged by interface index, and sysfs adds
 * what the flags do not tell about bridges and tunnels. Subnet tests compare in host byte order,
 * where the prefix is the high bits.
 */
#include "platform/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace platform {

namespace {

int PrefixOfMask(in_addr mask) {
  const std::uint32_t m = ntohl(mask.s_addr);
  int bits = 0;
  while (bits < 32 && (m & (0x80000000u >> bits)) != 0) ++bits;
  return bits;
}

std::uint32_t MaskOfPrefix(int prefixLength) {
  // Both ends are handled apart, because shifting a 32-bit value by 32 is undefined. Prefix 24
  // gives 1 << 8, less one 0xFF, inverted 0xFFFFFF00.
  if (prefixLength <= 0) return 0;
  if (prefixLength >= 32) return 0xFFFFFFFFu;
  return ~((std::uint32_t{1} << (32 - prefixLength)) - 1);
}

bool SysfsHas(const std::string& name, const char* entry) {
  struct stat status {};
  return stat(("/sys/class/net/" + name + "/" + entry).c_str(), &status) == 0;
}

constexpr int kArpHardwareEther = 1;  // ARPHRD_ETHER: Ethernet framing (Wi-Fi, VLANs, veth too)

bool BridgeOrTunnel(const std::string& name, unsigned flags) {
  if ((flags & IFF_LOOPBACK) != 0) return false;
  if ((flags & IFF_POINTOPOINT) != 0) return true;
  if (SysfsHas(name, "bridge") || SysfsHas(name, "brport") || SysfsHas(name, "tun_flags")) return true;
  std::ifstream typeFile("/sys/class/net/" + name + "/type");
  int type = kArpHardwareEther;
  // A type that cannot be read counts as a plain link.
  return (typeFile >> type) && type != kArpHardwareEther;
}

}  // namespace

std::vector<NetworkInterface> ReadNetworkInterfaces() {
  std::vector<NetworkInterface> all;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return all;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    std::string name = a->ifa_name;
    // An address label such as "eth0:1" belongs to interface "eth0".
    name = name.substr(0, name.find(':'));
    const unsigned index = if_nametoindex(name.c_str());
    // Index 0 means no such interface, for example one removed since the list was taken.
    if (index == 0) continue;
    auto nic = std::find_if(all.begin(), all.end(), [&](const NetworkInterface& n) { return n.index == index; });
    if (nic == all.end()) {
      nic = all.insert(all.end(), NetworkInterface{});
      nic->name = name;
      nic->index = index;
    }
    // Only an unlabelled entry sets the flags; a labelled one adds just its address.
    if (name == a->ifa_name) {
      nic->up = (a->ifa_flags & IFF_UP) != 0;
      nic->running = (a->ifa_flags & IFF_RUNNING) != 0;
      nic->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
      nic->bridgeOrTunnel = BridgeOrTunnel(name, a->ifa_flags);
    }
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
      InterfaceAddress address{};
      address.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
      // Without a netmask the address is a subnet of its own.
      address.prefixLength =
          a->ifa_netmask ? PrefixOfMask(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr) : 32;
      nic->addresses.push_back(address);
    }
  }
  freeifaddrs(list);
  return all;
}

std::string DottedAddress(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

bool InSubnet(in_addr address, in_addr local, int prefixLength) {
  const std::uint32_t mask = MaskOfPrefix(prefixLength);
  return (ntohl(address.s_addr) & mask) == (ntohl(local.s_addr) & mask);
}

bool InSubnetOf(const NetworkInterface& nic, in_addr address) {
  for (const InterfaceAddress& a : nic.addresses)
    if (InSubnet(address, a.address, a.prefixLength)) return true;
  return false;
}

}  // namespace platform
