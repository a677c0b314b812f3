// The list refresh of the window's search: the device table shown in the
// list and the status line, and at the end of a search the version step.
#pragma once

#include <functional>

#include "model/dialog_state.h"

namespace discovery {

using namespace model;

// Asks one camera for its firmware version; true when part 0 came back.
using VersionQuery = std::function<bool(int deviceIndex)>;

// The list refresh: shows the device table in the list and the status line,
// writing a cell or the status only when its text differs.  With
// queryVersions, each camera's firmware version is fetched between its
// first four cells and its Version cell.
void RefreshDeviceList(MainDialogState& dlg, bool queryVersions, const VersionQuery& query);

}  // namespace discovery
