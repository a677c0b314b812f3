#include "platform/ipv4_address_table.h"

#include <algorithm>

#include "platform/network_interfaces.h"

namespace platform {

namespace {

// 0: a plain link, up and running; 1: a bridge or tunnel, up and running;
// 2: any other interface; 3: the loopback.
int Group(const Ipv4AddressRow& row) {
  if (row.loopback) return 3;
  if (!row.upAndRunning) return 2;
  return row.bridgeOrTunnel ? 1 : 0;
}

}  // namespace

bool GetIpv4AddressTable(std::vector<Ipv4AddressRow>& rows) {
  rows.clear();
  const std::vector<NetworkInterface> interfaces = ReadNetworkInterfaces();
  if (interfaces.empty()) return false;  // not even the loopback: the table could not be read
  for (const NetworkInterface& nic : interfaces)
    for (const InterfaceAddress& a : nic.addresses) {
      Ipv4AddressRow row{nic.index, a.address};
      row.prefixLength = a.prefixLength;
      row.upAndRunning = nic.up && nic.running;
      row.loopback = nic.loopback;
      row.bridgeOrTunnel = nic.bridgeOrTunnel;
      row.ifName = nic.name;
      rows.push_back(row);
    }
  OrderIpv4AddressTable(rows);
  return true;
}

void OrderIpv4AddressTable(std::vector<Ipv4AddressRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Ipv4AddressRow& a, const Ipv4AddressRow& b) {
    if (Group(a) != Group(b)) return Group(a) < Group(b);
    return a.ifIndex < b.ifIndex;
  });
}

}  // namespace platform
