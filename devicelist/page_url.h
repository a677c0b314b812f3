// The web page of a camera that a double click or the context menu opens:
// its built-in viewer or its setting page, the path chosen by its model.
#pragma once

#include <string>

#include "model/device_table.h"

namespace devicelist {

// The page of the entry's model and address as the camera-model table gives
// it (model/camera_models.h): openMode 1 selects the setting page, any other
// value the viewer; empty for a model without pages.
std::string CameraPageUrl(const model::DeviceEntry& entry, int openMode);

}  // namespace devicelist
