// Why a camera has a firmware version or not: one word for --json, a short
// reason for --table and a sentence for --explain, from what the camera's
// entry and its exchanges tell.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera_exchange.h"
#include "model/device_table.h"
#include "model/ui_text.h"

namespace discover {

enum class VersionStatus {
  Read,           // the version was read
  NoPassword,     // no password was given (or an empty one): nothing was asked
  OutsideSubnet,  // not asked: the reply came from outside the subnet of its interface and every allowed one
  NamedOther,     // not asked: the reply named another address than it came from
  Unauthorized,   // the camera answered 401: the password was refused
  Refused,        // the connection was refused
  Timeout,        // the connection or the answer ran out of time
  Failed,         // anything else: a 500, an answer without the version, another connection error
  Stopped,        // not asked: the search was stopped first
};

// The word of a status in --json ("read", "no-password", "outside-subnet",
// "named-other", "unauthorized", "refused", "timeout", "failed", "stopped"),
// and the status of a word (none for any other text).
const char* VersionStatusName(VersionStatus status);
std::optional<VersionStatus> VersionStatusNamed(std::string_view name);

// The short reason --table shows in place of a missing version; empty for
// Read.
std::string VersionStatusShortText(VersionStatus status, model::UiLanguageIndex language);
// The sentence --explain gives for a camera without a version.
std::string VersionStatusReasonText(VersionStatus status, model::UiLanguageIndex language);

// True when the camera was asked and its query failed.
bool VersionQueryFailed(VersionStatus status);

// The status of a camera: its entry after the version step, whether a
// password was given, and the ends of its exchanges in their order (empty:
// none was made).  A version in part 0 is Read; a camera that was not asked
// says why; otherwise the first exchange without a value tells.
VersionStatus CameraVersionStatus(const model::DeviceEntry& entry, bool passwordGiven,
                                  const std::vector<camera::ExchangeEnd>& ends);

// The ends of every camera's exchanges, heard from the conversations of
// several workers at once; a camera is known by its row.
class ExchangeEnds {
 public:
  void Heard(int row, camera::ExchangeEnd end);
  std::vector<camera::ExchangeEnd> Of(int row) const;
  // True once the camera answered 401: it is asked nothing more, so that a
  // wrong password counts as one failed login, not as one per exchange.
  bool PasswordRefused(int row) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::vector<camera::ExchangeEnd>> rows_ =
      std::vector<std::vector<camera::ExchangeEnd>>(model::kMaxDevices);
};

}  // namespace discover
