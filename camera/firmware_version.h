// The firmware version of one camera, asked with one to five exchanges
// chosen by its model.
#pragma once

#include <cstddef>
#include <functional>

#include "model/device_table.h"

namespace camera {

// Fills the entry's version parts: the TK-R35 family's four revisions into
// parts 0 to 3 (and for a TK-R353N its mode, which may rename it
// "TK-R353YKP" in the entry), "GetVersion.cgi" for the plain-request
// models, "system.software.revision" for every other.  `ask` makes one
// exchange with the entry's camera, `mayAsk` (when set) is asked before
// every exchange, `renamed` (when set) hears of the mode's new model name.
// True when part 0 holds a version afterwards.
struct VersionQueryCalls {
  std::function<void(const char* parameter, char* value, size_t capacity)> ask;
  std::function<bool()> mayAsk;
  std::function<void(const char* model)> renamed;
};
bool QueryFirmwareVersion(model::DeviceEntry& entry, const VersionQueryCalls& calls);

}  // namespace camera
