/*
 * Answers with fixed values, without asking the system for anything.
 */
#include "platform/os_version.h"

namespace platform {

OsVersion GetOsVersion() { return OsVersion{true, 6}; }

}  // namespace platform
