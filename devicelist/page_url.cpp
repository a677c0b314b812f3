/*
 * Hands the entry's model and address texts to model::CameraPageUrl, qualified because this
 * namespace has its own.
 */
#include "devicelist/page_url.h"

#include "model/camera_models.h"
#include "model/cell_text.h"

namespace devicelist {

using namespace model;

std::string CameraPageUrl(const DeviceEntry& entry, int openMode) {
  return model::CameraPageUrl(FieldText(entry.model), FieldText(entry.ipAddress), openMode);
}

}  // namespace devicelist
