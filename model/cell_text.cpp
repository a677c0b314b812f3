/*
 * Turns stored device fields into cell text, going through FieldText because a full field may have
 * no terminating NUL.
 */
#include "model/cell_text.h"

#include <cstdint>

#include "model/camera_models.h"

namespace model {

std::string SubnetMaskText(int prefixLength) {
  std::uint32_t hostBits;
  // The ends are handled apart because shifting a 32-bit value by 32 is undefined. A prefix of 20
  // leaves 12 host bits, 0xFFF, and gives 255.255.240.0.
  if (prefixLength <= 0)
    hostBits = 0xFFFFFFFFu;
  else if (prefixLength >= 32)
    hostBits = 0;
  else
    hostBits = (std::uint32_t{1} << (32 - prefixLength)) - 1;
  const std::uint32_t mask = ~hostBits;
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((mask >> shift) & 0xFF);
  }
  return text;
}

std::string VersionCellText(const DeviceEntry& entry) {
  if (!CameraHasFourVersionParts(FieldText(entry.model).c_str())) return FieldText(entry.versionParts[0]);
  const std::string joined = FieldText(entry.versionParts[0]) + "/ " + FieldText(entry.versionParts[1]) + "/ " +
                             FieldText(entry.versionParts[2]) + "/ " + FieldText(entry.versionParts[3]);
  return joined == "/ / / " ? std::string() : joined;
}

}  // namespace model
