#include "platform/ipv4_address_table.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

namespace platform {

namespace {

int PrefixOfMask(in_addr mask) {
  const std::uint32_t m = ntohl(mask.s_addr);
  int bits = 0;
  while (bits < 32 && (m & (0x80000000u >> bits)) != 0) ++bits;
  return bits;
}

std::uint32_t MaskOfPrefix(int prefixLength) {
  if (prefixLength <= 0) return 0;
  if (prefixLength >= 32) return 0xFFFFFFFFu;
  return ~((std::uint32_t{1} << (32 - prefixLength)) - 1);
}

// 0: up, running and not the loopback; 1: any other interface; 2: the loopback.
int Group(const Ipv4AddressRow& row) {
  if (row.loopback) return 2;
  return row.upAndRunning ? 0 : 1;
}

}  // namespace

bool GetIpv4AddressTable(std::vector<Ipv4AddressRow>& rows) {
  rows.clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name) continue;
    // An address label such as "eth0:1" names its interface before the colon.
    std::string name = a->ifa_name;
    name = name.substr(0, name.find(':'));
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) continue;
    Ipv4AddressRow row{index, reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr};
    row.prefixLength = a->ifa_netmask ? PrefixOfMask(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr) : 32;
    row.upAndRunning = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_RUNNING) != 0;
    row.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    row.ifName = name;
    rows.push_back(row);
  }
  freeifaddrs(list);
  OrderIpv4AddressTable(rows);
  return true;
}

void OrderIpv4AddressTable(std::vector<Ipv4AddressRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Ipv4AddressRow& a, const Ipv4AddressRow& b) {
    if (Group(a) != Group(b)) return Group(a) < Group(b);
    return a.ifIndex < b.ifIndex;
  });
}

bool InSubnet(in_addr address, in_addr local, int prefixLength) {
  const std::uint32_t mask = MaskOfPrefix(prefixLength);
  return (ntohl(address.s_addr) & mask) == (ntohl(local.s_addr) & mask);
}

}  // namespace platform
