// Opening a camera's page in the browser.
#pragma once

#include "model/device_table.h"
#include "platform/launcher.h"

// Builds the URL of the entry's page (devicelist::CameraPageUrl) and starts
// the browser on it (with `start`); false when the model gets no page or the
// browser could not be started.
bool OpenCameraPage(const model::DeviceEntry& entry, int openMode, const platform::ProgramStarter& start);
