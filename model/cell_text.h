// The texts of the Model / IP Address / Subnet Mask / Version cells of a
// device row.  The list refresh and the rewrite after a sort both use them,
// so a row reads the same whichever of the two wrote it last.
#pragma once

#include <cstddef>
#include <string>

#include "model/device_table.h"

namespace model {

// The subnet mask of a prefix length in dotted decimal, most significant
// byte first: 24 gives "255.255.255.0", 0 or less "0.0.0.0", 32 or more
// "255.255.255.255".
std::string SubnetMaskText(int prefixLength);

// The Version cell: for a model with four version parts (the TK-R35 family
// of the camera-model table) the four parts as "%s/ %s/ %s/ %s" (the empty
// text when all four are empty), for every other model part 0 alone.
std::string VersionCellText(const DeviceEntry& entry);

// A fixed character field as text: up to its first NUL, never past its end.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  return std::string(field, length);
}

}  // namespace model
