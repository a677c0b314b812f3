// The kernel's table of local IPv4 addresses with their interface indexes.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

namespace platform {

struct Ipv4AddressRow {
  std::uint32_t ifIndex;
  in_addr address;
};

// The rows in the kernel's own order (loopback included).  False when the
// table cannot be read.
bool GetIpv4AddressTable(std::vector<Ipv4AddressRow>& rows);

}  // namespace platform
