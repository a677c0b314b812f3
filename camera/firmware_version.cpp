#include "camera/firmware_version.h"

#include <cstring>

#include "model/camera_models.h"

namespace camera {

using namespace model;

namespace {

constexpr const char* kRevisionParameters[4] = {
    "system.software.revision(net)",
    "system.software.revision(sys)",
    "system.software.revision(cam)",
    "system.software.revision(lens)",
};

}  // namespace

bool QueryFirmwareVersion(DeviceEntry& entry, const VersionQueryCalls& calls) {
  // Cancel and closing are looked at before every exchange: a model that
  // takes five of them starts none after the click.
  const auto exchange = [&](const char* parameter, char* value, size_t capacity) {
    if (calls.mayAsk && !calls.mayAsk()) return;
    calls.ask(parameter, value, capacity);
  };
  // Every exchange of this query goes by the model as it stands now; the
  // mode question, which may rename it, comes last.
  char model[sizeof entry.model];
  std::memcpy(model, entry.model, sizeof model);
  model[sizeof model - 1] = '\0';

  switch (CameraVersionAsked(model)) {
    case VersionAsked::FourRevisions:
      for (int part = 0; part < 4; ++part)
        exchange(kRevisionParameters[part], entry.versionParts[part], sizeof entry.versionParts[part]);
      if (CameraAsksMode(model)) {
        char mode[24] = {};
        exchange("system.mode", mode, sizeof mode);
        if (std::strcmp(mode, kModeModelName) == 0) {
          std::memset(entry.model, 0, sizeof entry.model);
          std::memcpy(entry.model, kModeModelName, sizeof kModeModelName);
          if (calls.renamed) calls.renamed(kModeModelName);
        }
      }
      break;
    case VersionAsked::GetVersion:
      exchange("GetVersion.cgi", entry.versionParts[0], sizeof entry.versionParts[0]);
      break;
    case VersionAsked::Revision:
      exchange("system.software.revision", entry.versionParts[0], sizeof entry.versionParts[0]);
      break;
  }
  return entry.versionParts[0][0] != '\0';
}

}  // namespace camera
