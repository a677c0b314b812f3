// Building device table entries and a dialog state around them, for tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "window/main_dialog_state.h"
#include "window/window_search.h"
#include "camera/camera_exchange.h"
#include "model/device_table.h"
#include "support/recording_window.h"

namespace test_support {

// Writes `text` into a fixed character field, zero-filled and cut to leave
// room for the terminating zero.
template <std::size_t N>
void Put(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// An entry in use with these texts; its reply's sender is left 0 (no
// address answered for it).
model::DeviceEntry Entry(const std::string& model, const std::string& ip, int prefix = 24, const std::string& v0 = "",
                         const std::string& v1 = "", const std::string& v2 = "", const std::string& v3 = "");

// Puts a camera into entry `index` of the table, prefix 24, whose reply
// came from `sender` (by default from the address its reply names, as a
// real camera's does) on the camera's own link.
model::DeviceEntry& AddCamera(model::DeviceTable& table, int index, const std::string& model, const std::string& ip,
                              const char* sender = nullptr);

// A dialog state wired to a recording window.  MainDialogState holds
// atomics and a mutex, so it lives on the heap and is not copied.
struct WindowedState {
  std::unique_ptr<MainDialogState> dlg = std::make_unique<MainDialogState>();
  RecordingWindow window;

  WindowedState() { dlg->windowCalls = &window; }
  model::DeviceEntry& AddCamera(int index, const std::string& model, const std::string& ip,
                                const char* sender = nullptr) {
    return test_support::AddCamera(dlg->m_search.devices, index, model, ip, sender);
  }

  // The dialog's search plan, talking to the cameras by `conversation`; its
  // reads of the password are counted.
  discovery::SearchPlan Plan(camera::CameraConversation conversation = camera::HttpConversation()) {
    discovery::SearchPlan plan = DialogSearchPlan(*dlg, std::move(conversation));
    plan.readPassword = [this, read = plan.readPassword] {
      ++passwordReads;
      return read();
    };
    return plan;
  }
  int passwordReads = 0;
  // One exchange with the camera of entry `row` as the window makes it, a
  // failed connection shown in a box.
  void QueryCamera(int row, const char* parameter, char* value, size_t capacity,
                   const camera::CameraExchangeLimits& limits = {});
  // The window's firmware version query of entry `row` (the version step of
  // the rows up to it, where only that one holds a camera); true when part 0
  // came back.
  bool QueryFirmwareVersion(int row, camera::CameraConversation conversation = camera::HttpConversation());
};

}  // namespace test_support
