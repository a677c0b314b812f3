#include "camera/firmware_version.h"

#include <cstring>

#include "camera/camera_exchange.h"
#include "model/camera_models.h"
#include "model/list_columns.h"

namespace {

constexpr const char* kRevisionParameters[4] = {
    "system.software.revision(net)",
    "system.software.revision(sys)",
    "system.software.revision(cam)",
    "system.software.revision(lens)",
};

}  // namespace

CameraExchange RealCameraExchange() {
  return [](MainDialogState& dlg, int deviceIndex, const char* parameter, char* value, size_t valueCapacity) {
    QueryCamera(dlg, deviceIndex, parameter, value, valueCapacity);
  };
}

bool QueryFirmwareVersion(MainDialogState& dlg, int deviceIndex) {
  return QueryFirmwareVersion(dlg, deviceIndex, RealCameraExchange());
}

bool QueryFirmwareVersion(MainDialogState& dlg, int deviceIndex, const CameraExchange& camera) {
  if (deviceIndex < 0 || deviceIndex >= kMaxDevices) return false;
  // Cancel and closing are looked at before every exchange: a model that
  // takes five of them starts none after the click.
  const auto exchange = [&](MainDialogState& state, int index, const char* parameter, char* value, size_t capacity) {
    if (state.m_search.cancelRequested.load() != 0 || state.m_closing.load()) return;
    camera(state, index, parameter, value, capacity);
  };
  DeviceEntry& entry = dlg.m_search.devices.entries[deviceIndex];
  // Every exchange of this query goes by the model as it stands now; the
  // mode question, which may rename it, comes last.
  char model[sizeof entry.model];
  std::memcpy(model, entry.model, sizeof model);
  model[sizeof model - 1] = '\0';

  switch (CameraVersionAsked(model)) {
    case VersionAsked::FourRevisions:
      for (int part = 0; part < 4; ++part)
        exchange(dlg, deviceIndex, kRevisionParameters[part], entry.versionParts[part],
                 sizeof entry.versionParts[part]);
      if (CameraAsksMode(model)) {
        char mode[24] = {};
        exchange(dlg, deviceIndex, "system.mode", mode, sizeof mode);
        if (std::strcmp(mode, kModeModelName) == 0) {
          std::memset(entry.model, 0, sizeof entry.model);
          std::memcpy(entry.model, kModeModelName, sizeof kModeModelName);
          if (dlg.windowCalls) dlg.windowCalls->SetItemText(deviceIndex, kColumnModel, kModeModelName);
        }
      }
      break;
    case VersionAsked::GetVersion:
      exchange(dlg, deviceIndex, "GetVersion.cgi", entry.versionParts[0], sizeof entry.versionParts[0]);
      break;
    case VersionAsked::Revision:
      exchange(dlg, deviceIndex, "system.software.revision", entry.versionParts[0], sizeof entry.versionParts[0]);
      break;
  }
  return entry.versionParts[0][0] != '\0';
}
