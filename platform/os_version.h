// The platform's version, as the password edit's masking rule asks for it.
#pragma once

namespace platform {

struct OsVersion {
  bool ntFamily;
  int major;
};

// Linux counts as the NT family from version 6 on: the edit keeps the
// platform's own masking character.
OsVersion GetOsVersion();

}  // namespace platform
