// The web page of a camera that a double click or the context menu opens:
// its built-in viewer or its setting page, the path chosen by its model.
#pragma once

#include <string>

#include "discovery/device_table.h"

// openMode 1 selects the setting page, any other value the viewer.  The URL
// is the address followed by the page's path (no scheme), "https://", the
// address and the path for TK-G6, or the address alone for a viewer that
// has no page of its own.  Empty for the models that get no page (TK-F4,
// TK-F6).
std::string CameraPageUrl(const DeviceEntry& entry, int openMode);

// Builds the URL of the entry and starts the browser on it; false when the
// model gets no page or the browser could not be started.
bool OpenCameraPage(const DeviceEntry& entry, int openMode);
