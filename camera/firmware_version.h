// The firmware version of one camera, asked with one to five exchanges
// chosen by its model.
#pragma once

#include <cstddef>
#include <functional>

#include "model/dialog_state.h"

namespace camera {

using namespace model;

// One exchange: device index, parameter, value buffer and its capacity.
// QueryCamera in production; tests put a recorder in its place.
using CameraExchange = std::function<void(MainDialogState& dlg, int deviceIndex, const char* parameter, char* value,
                                          size_t valueCapacity)>;

// The exchange the program makes: QueryCamera.
CameraExchange RealCameraExchange();

// Fills the entry's version parts: the TK-R35 family's four revisions into
// parts 0 to 3 (and for a TK-R353N its mode, which may rename it
// "TK-R353YKP" in the entry and the Model cell), "GetVersion.cgi" for the
// plain-request models, "system.software.revision" for every other.
// No exchange is started once Cancel has been clicked or the dialog is
// closing.  True when part 0 holds a version afterwards.
bool QueryFirmwareVersion(MainDialogState& dlg, int deviceIndex);
bool QueryFirmwareVersion(MainDialogState& dlg, int deviceIndex, const CameraExchange& exchange);

// The same query on one entry, with no dialog: `ask` makes one exchange with
// the entry's camera, `mayAsk` (when set) is asked before every exchange,
// `renamed` (when set) hears of the mode's new model name.
struct VersionQueryCalls {
  std::function<void(const char* parameter, char* value, size_t capacity)> ask;
  std::function<bool()> mayAsk;
  std::function<void(const char* model)> renamed;
};
bool QueryFirmwareVersion(DeviceEntry& entry, const VersionQueryCalls& calls);

}  // namespace camera
