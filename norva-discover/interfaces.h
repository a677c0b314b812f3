// The local interfaces norva-discover searches (the table itself is the
// platform's: platform/network_interfaces.h).
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

#include "model/ui_text.h"
#include "platform/network_interfaces.h"

namespace discover {

using platform::InSubnetOf;
// The address in dotted-decimal form.
inline std::string Dotted(in_addr address) { return platform::DottedAddress(address); }
using platform::InterfaceAddress;
using platform::NetworkInterface;
using platform::ReadNetworkInterfaces;

struct InterfaceChoice {
  std::vector<NetworkInterface> chosen;
  std::string error;  // empty when the choice can be searched
};

// With no names: every interface that is up, has an IPv4 address and is not
// the loopback.  With names: those interfaces, in the order given (each
// once), each of which must exist, be up and have an IPv4 address.  The
// error is in `language`.
InterfaceChoice ChooseInterfaces(const std::vector<NetworkInterface>& all, const std::vector<std::string>& names,
                                 model::UiLanguageIndex language = model::kEnglish);

// "10.77.0.1/16", the interface's first address.
std::string FirstAddressText(const NetworkInterface& nic);

}  // namespace discover
