#include "discover/version_status.h"

#include <algorithm>

#include "discover/discover_text.h"

using namespace model;
using camera::ExchangeEnd;

namespace discover {
namespace {

struct StatusTexts {
  VersionStatus status;
  const char* name;
  DiscoverTextId shortText;
  DiscoverTextId reason;
};

// Read has no reason: its texts are never asked for.
const StatusTexts kStatuses[] = {
    {VersionStatus::Read, "read", DTX_COUNT, DTX_COUNT},
    {VersionStatus::NoPassword, "no-password", DTX_SHORT_NO_PASSWORD, DTX_WHY_NO_PASSWORD},
    {VersionStatus::OutsideSubnet, "outside-subnet", DTX_SHORT_OUTSIDE_SUBNET, DTX_WHY_OUTSIDE_SUBNET},
    {VersionStatus::NamedOther, "named-other", DTX_SHORT_NAMED_OTHER, DTX_WHY_NAMED_OTHER},
    {VersionStatus::Unauthorized, "unauthorized", DTX_SHORT_UNAUTHORIZED, DTX_WHY_UNAUTHORIZED},
    {VersionStatus::Refused, "refused", DTX_SHORT_REFUSED, DTX_WHY_REFUSED},
    {VersionStatus::Timeout, "timeout", DTX_SHORT_TIMEOUT, DTX_WHY_TIMEOUT},
    {VersionStatus::Failed, "failed", DTX_SHORT_FAILED, DTX_WHY_FAILED},
    {VersionStatus::Stopped, "stopped", DTX_SHORT_STOPPED, DTX_WHY_STOPPED},
};

const StatusTexts& TextsOf(VersionStatus status) {
  for (const StatusTexts& texts : kStatuses)
    if (texts.status == status) return texts;
  return kStatuses[0];
}

VersionStatus StatusOfEnd(ExchangeEnd end) {
  switch (end) {
    case ExchangeEnd::Unauthorized:
      return VersionStatus::Unauthorized;
    case ExchangeEnd::Refused:
      return VersionStatus::Refused;
    case ExchangeEnd::ConnectTimeout:
    case ExchangeEnd::AnswerTimeout:
      return VersionStatus::Timeout;
    case ExchangeEnd::Abandoned:
      return VersionStatus::Stopped;
    case ExchangeEnd::Value:
    case ExchangeEnd::NoValue:
    case ExchangeEnd::ServerError:
    case ExchangeEnd::ConnectFailed:
    case ExchangeEnd::SendFailed:
      break;
  }
  return VersionStatus::Failed;
}

}  // namespace

const char* VersionStatusName(VersionStatus status) { return TextsOf(status).name; }

std::optional<VersionStatus> VersionStatusNamed(std::string_view name) {
  for (const StatusTexts& texts : kStatuses)
    if (name == texts.name) return texts.status;
  return std::nullopt;
}

std::string VersionStatusShortText(VersionStatus status, UiLanguageIndex language) {
  const StatusTexts& texts = TextsOf(status);
  return texts.shortText == DTX_COUNT ? std::string() : DiscoverText(texts.shortText, language);
}

std::string VersionStatusReasonText(VersionStatus status, UiLanguageIndex language) {
  const StatusTexts& texts = TextsOf(status);
  return texts.reason == DTX_COUNT ? std::string() : DiscoverText(texts.reason, language);
}

bool VersionQueryFailed(VersionStatus status) {
  return status == VersionStatus::Unauthorized || status == VersionStatus::Refused ||
         status == VersionStatus::Timeout || status == VersionStatus::Failed;
}

VersionStatus CameraVersionStatus(const DeviceEntry& entry, bool passwordGiven, const std::vector<ExchangeEnd>& ends) {
  if (entry.versionParts[0][0] != '\0') return VersionStatus::Read;
  if (!passwordGiven) return VersionStatus::NoPassword;
  if (!IsAnsweringAddress(entry)) return VersionStatus::NamedOther;
  if (!IsConnectable(entry)) return VersionStatus::OutsideSubnet;
  if (ends.empty()) return VersionStatus::Stopped;
  const auto first = std::find_if(ends.begin(), ends.end(), [](ExchangeEnd end) { return end != ExchangeEnd::Value; });
  // Every exchange gave a value, but part 0 is empty: an empty version.
  return first == ends.end() ? VersionStatus::Failed : StatusOfEnd(*first);
}

void ExchangeEnds::Heard(int row, ExchangeEnd end) {
  if (row < 0 || row >= kMaxDevices) return;
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[static_cast<size_t>(row)].push_back(end);
}

std::vector<ExchangeEnd> ExchangeEnds::Of(int row) const {
  if (row < 0 || row >= kMaxDevices) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_[static_cast<size_t>(row)];
}

bool ExchangeEnds::PasswordRefused(int row) const {
  const std::vector<ExchangeEnd> ends = Of(row);
  return std::find(ends.begin(), ends.end(), ExchangeEnd::Unauthorized) != ends.end();
}

}  // namespace discover
