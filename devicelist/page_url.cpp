#include "devicelist/page_url.h"

#include "model/camera_models.h"
#include "model/cell_text.h"

std::string CameraPageUrl(const DeviceEntry& entry, int openMode) {
  return CameraPageUrl(FieldText(entry.model), FieldText(entry.ipAddress), openMode);
}
