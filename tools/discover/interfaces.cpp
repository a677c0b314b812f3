/*
 * Builds a snapshot of the machine's interfaces, picks from it those to search, and tests whether
 * a sender shares a subnet with one of them. The kernel's list has an entry per address, so
 * entries are merged by interface index into one record. Selection and subnet tests work on these
 * records alone and do not ask the kernel again.
 */
#include "discover/interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>
#include <cstdint>

namespace discover {
namespace {

int PrefixOfMask(in_addr mask) {
  const std::uint32_t m = ntohl(mask.s_addr);
  int bits = 0;
  while (bits < 32 && (m & (0x80000000u >> bits)) != 0) ++bits;
  return bits;
}

std::uint32_t MaskOfPrefix(int prefix) {
  // Prefix 0 needs its own case, since shifting a 32-bit value by 32 is undefined. Prefix 20 gives
  // ~(4096 - 1), which is 0xFFFFF000, in host byte order.
  if (prefix <= 0) return 0;
  if (prefix >= 32) return 0xFFFFFFFFu;
  return ~((std::uint32_t{1} << (32 - prefix)) - 1);
}

}  // namespace

std::string Dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::vector<NetworkInterface> ReadNetworkInterfaces() {
  std::vector<NetworkInterface> all;
  ifaddrs* list = nullptr;
  // A failed read looks the same as a machine without interfaces; ChooseInterfaces then reports an
  // error.
  if (getifaddrs(&list) != 0) return all;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_name) continue;
    std::string name = a->ifa_name;
    name = name.substr(0, name.find(':'));
    const unsigned index = if_nametoindex(name.c_str());
    if (index == 0) continue;
    auto nic = std::find_if(all.begin(), all.end(), [&](const NetworkInterface& n) { return n.index == index; });
    if (nic == all.end()) {
      // insert may move the records, so the iterator it returns replaces the old one.
      nic = all.insert(all.end(), NetworkInterface{});
      nic->name = name;
      nic->index = index;
    }
    // Flags come only from entries under the interface's own name, not from a label such as
    // eth0:1.
    if (name == a->ifa_name) {
      nic->up = (a->ifa_flags & IFF_UP) != 0;
      nic->loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
    }
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) {
      InterfaceAddress address{};
      address.address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
      address.prefixLength =
          a->ifa_netmask ? PrefixOfMask(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr) : 32;
      nic->addresses.push_back(address);
    }
  }
  freeifaddrs(list);
  return all;
}

// The result holds either chosen interfaces or an error, not both. Records are copied, so the
// choice does not depend on the lifetime of `all`.
InterfaceChoice ChooseInterfaces(const std::vector<NetworkInterface>& all, const std::vector<std::string>& names) {
  InterfaceChoice choice;
  if (names.empty()) {
    for (const NetworkInterface& nic : all)
      if (nic.up && !nic.loopback && !nic.addresses.empty()) choice.chosen.push_back(nic);
    if (choice.chosen.empty())
      choice.error = "no interface to search: none is up with an IPv4 address (the loopback is not searched)";
    return choice;
  }
  for (const std::string& name : names) {
    if (std::any_of(choice.chosen.begin(), choice.chosen.end(),
                    [&](const NetworkInterface& n) { return n.name == name; }))
      continue;
    const auto nic = std::find_if(all.begin(), all.end(), [&](const NetworkInterface& n) { return n.name == name; });
    if (nic == all.end())
      choice.error = "no interface named " + name;
    else if (!nic->up)
      choice.error = "interface " + name + " is down";
    else if (nic->addresses.empty())
      choice.error = "interface " + name + " has no IPv4 address";
    // One unusable name voids the whole choice, including names accepted before it.
    if (!choice.error.empty()) {
      choice.chosen.clear();
      return choice;
    }
    choice.chosen.push_back(*nic);
  }
  return choice;
}

bool InSubnetOf(const NetworkInterface& nic, in_addr sender) {
  for (const InterfaceAddress& a : nic.addresses) {
    const std::uint32_t mask = MaskOfPrefix(a.prefixLength);
    if ((ntohl(a.address.s_addr) & mask) == (ntohl(sender.s_addr) & mask)) return true;
  }
  return false;
}

std::string FirstAddressText(const NetworkInterface& nic) {
  if (nic.addresses.empty()) return "no IPv4 address";
  return Dotted(nic.addresses.front().address) + "/" + std::to_string(nic.addresses.front().prefixLength);
}

}  // namespace discover
