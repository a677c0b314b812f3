/*
 * Builds device table entries from plain text and runs camera queries on them through the dialog's
 * own search plan. Both queries read the camera from the dialog's table, so its row must be filled
 * first, normally by AddCamera.
 */
#include "support/device_entries.h"

#include <arpa/inet.h>

using namespace model;

namespace test_support {

DeviceEntry Entry(const std::string& model, const std::string& ip, int prefix, const std::string& v0,
                  const std::string& v1, const std::string& v2, const std::string& v3) {
  DeviceEntry e;
  std::memset(&e, 0, sizeof e);
  e.inUse = 1;
  Put(e.model, model);
  Put(e.ipAddress, ip);
  e.prefixLength = prefix;
  Put(e.versionParts[0], v0);
  Put(e.versionParts[1], v1);
  Put(e.versionParts[2], v2);
  Put(e.versionParts[3], v3);
  return e;
}

DeviceEntry& AddCamera(DeviceTable& table, int index, const std::string& model, const std::string& ip,
                       const char* sender) {
  DeviceEntry& entry = table.entries[index];
  // Assigning the whole entry drops whatever an earlier camera left at this index.
  entry = Entry(model, ip);
  in_addr from{};
  if (inet_pton(AF_INET, sender ? sender : ip.c_str(), &from) == 1) entry.senderAddress = from.s_addr;
  entry.senderReach = model::SenderReach::OnLink;
  return entry;
}

void WindowedState::QueryCamera(int row, const char* parameter, char* value, size_t capacity,
                                const camera::CameraExchangeLimits& limits) {
  const discovery::SearchPlan plan = Plan(camera::HttpConversation(limits));
  const auto report =
      discovery::PlanExchange(plan)(camera::CameraTargetOf(dlg->m_search.devices, row), parameter, value, capacity);
  if (report) ShowConnectionReport(*dlg, *report);
}

bool WindowedState::QueryFirmwareVersion(int row, camera::CameraConversation conversation) {
  const discovery::SearchPlan plan = Plan(std::move(conversation));
  camera::RowSteps steps;
  steps.report = [this](const camera::ConnectionReport& report) { ShowConnectionReport(*dlg, report); };
  // The second argument is a row count: row 2 passes 3, covering rows 0 to 2.
  const camera::VersionResult result =
      camera::QueryVersionsInTurn(dlg->m_search.devices, row + 1, WindowVersionQuery(*dlg, plan), steps);
  // A second camera in an earlier row would make asked 2 and the result false.
  return result.asked == 1 && result.failures == 0;
}

}  // namespace test_support
