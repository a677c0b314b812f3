#include "platform/ipv4_address_table.h"

#include <algorithm>

#include "platform/network_interfaces.h"

namespace platform {

namespace {

// 0: up, running and not the loopback; 1: any other interface; 2: the loopback.
int Group(const Ipv4AddressRow& row) {
  if (row.loopback) return 2;
  return row.upAndRunning ? 0 : 1;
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
