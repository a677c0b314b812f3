// Building device table entries for the device list tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "model/device_table.h"

namespace devicelist_test {

// N comes from the array itself, so a plain pointer does not compile. Text is cut to N - 1 bytes
// and the rest stays zero, so the field is always terminated: 16 bytes keep at most 15 characters.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

inline DeviceEntry Entry(const std::string& model, const std::string& ip, int prefix = 24, const std::string& v0 = "",
                         const std::string& v1 = "", const std::string& v2 = "", const std::string& v3 = "") {
  DeviceEntry e;
  // Anything not set below, version parts left at their default included, reads as zero.
  std::memset(&e, 0, sizeof e);
  e.inUse = 1;
  Put(e.model, model);
  Put(e.ipAddress, ip);
  e.prefixLength = prefix;
  Put(e.versionParts[0], v0);
  Put(e.versionParts[1], v1);
  Put(e.versionParts[2], v2);
  Put(e.versionParts[3], v3);
  return e;
}

}  // namespace devicelist_test
