#include "model/device_table.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstring>

namespace model {

void ClearSearchState(SearchState& state) { std::memset(&state.devices, 0, sizeof state.devices); }

bool ModelContains(const char* model, const char* part) { return std::strstr(model, part) != nullptr; }

bool IsAnsweringAddress(const DeviceEntry& entry) {
  char text[sizeof entry.ipAddress + 1] = {};
  std::memcpy(text, entry.ipAddress, sizeof entry.ipAddress);
  // inet_pton takes exactly the dotted-decimal form: four numbers, each at
  // most 255 and without leading zeros; no octal, hex or shortened forms.
  in_addr address{};
  if (inet_pton(AF_INET, text, &address) != 1) return false;
  return entry.senderAddress != 0 && address.s_addr == entry.senderAddress;
}

bool IsConnectable(const DeviceEntry& entry) {
  switch (entry.senderReach) {
    case SenderReach::OnLink:
    case SenderReach::AllowedSubnet:
      return IsAnsweringAddress(entry);
    case SenderReach::NotOnLink:
      return false;
  }
  return false;  // a value no reply ever stored
}

}  // namespace model
