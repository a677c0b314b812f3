#include "platform/os_version.h"

namespace platform {
namespace {
bool g_overridden = false;
OsVersion g_version{true, 6};
}  // namespace

OsVersion GetOsVersion() { return g_overridden ? g_version : OsVersion{true, 6}; }

void SetOsVersionForTests(const OsVersion* version) {
  g_overridden = version != nullptr;
  if (version) g_version = *version;
}

}  // namespace platform
