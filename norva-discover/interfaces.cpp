/*
 * Picks the interfaces to search from the system's table, either by a general rule or by the names
 * given, and formats an address for display. A failed choice carries an error text and no
 * interfaces.
 */
#include "discover/interfaces.h"

#include <arpa/inet.h>

#include <algorithm>

namespace discover {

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
    // Looks among those already chosen, so "eth0 eth0" yields one entry.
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
    // One bad name voids the whole choice, including good names before it, so a partial search
    // never starts.
    if (!choice.error.empty()) {
      choice.chosen.clear();
      return choice;
    }
    choice.chosen.push_back(*nic);
  }
  return choice;
}

std::string FirstAddressText(const NetworkInterface& nic) {
  if (nic.addresses.empty()) return "no IPv4 address";
  // Takes the table's first address; others are not shown.
  return Dotted(nic.addresses.front().address) + "/" + std::to_string(nic.addresses.front().prefixLength);
}

}  // namespace discover
