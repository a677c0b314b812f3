#include "platform/ipv4_address_table.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <string>

namespace platform {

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
    rows.push_back({index, reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr});
  }
  freeifaddrs(list);
  return true;
}

}  // namespace platform
