// The web page of a camera that a double click or the context menu opens:
// its built-in viewer or its setting page, the path chosen by its model.
#pragma once

#include <string>

#include "model/device_table.h"

// openMode 1 selects the setting page, any other value the viewer.  The URL
// is the address followed by the page's path (no scheme), "https://", the
// address and the path for TK-G6, or the address alone for a viewer that
// has no page of its own.  Empty for the models that get no page (TK-F4,
// TK-F6).
std::string CameraPageUrl(const DeviceEntry& entry, int openMode);
