#include "discover/interfaces.h"

#include <arpa/inet.h>

#include <algorithm>

#include "discover/discover_text.h"

namespace discover {

InterfaceChoice ChooseInterfaces(const std::vector<NetworkInterface>& all, const std::vector<std::string>& names,
                                 model::UiLanguageIndex language) {
  InterfaceChoice choice;
  if (names.empty()) {
    for (const NetworkInterface& nic : all)
      if (nic.up && !nic.loopback && !nic.addresses.empty()) choice.chosen.push_back(nic);
    if (choice.chosen.empty())
      choice.error = DiscoverText(DTX_NO_INTERFACE, language);
    return choice;
  }
  for (const std::string& name : names) {
    if (std::any_of(choice.chosen.begin(), choice.chosen.end(),
                    [&](const NetworkInterface& n) { return n.name == name; }))
      continue;
    const auto nic = std::find_if(all.begin(), all.end(), [&](const NetworkInterface& n) { return n.name == name; });
    if (nic == all.end())
      choice.error = DiscoverText(DTX_NO_SUCH_INTERFACE, language, {name});
    else if (!nic->up)
      choice.error = DiscoverText(DTX_INTERFACE_DOWN, language, {name});
    else if (nic->addresses.empty())
      choice.error = DiscoverText(DTX_INTERFACE_NO_ADDRESS, language, {name});
    if (!choice.error.empty()) {
      choice.chosen.clear();
      return choice;
    }
    choice.chosen.push_back(*nic);
  }
  return choice;
}

std::string FirstAddressText(const NetworkInterface& nic) {
  if (nic.addresses.empty()) return DiscoverText(DTX_NO_IPV4_ADDRESS, model::kEnglish);
  return Dotted(nic.addresses.front().address) + "/" + std::to_string(nic.addresses.front().prefixLength);
}

}  // namespace discover
