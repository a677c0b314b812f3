// A recording stand-in for the dialog's window calls, and a dialog state
// with cameras in its table, for the camera tests.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/dialog_state.h"
#include "model/dialog_window.h"

class FakeCameraWindow : public DialogWindow {
 public:
  struct Cell {
    int row;
    int column;
    std::string text;
  };

  std::string password;
  int passwordReads = 0;
  std::vector<std::string> messages;
  std::vector<MessageIcon> icons;
  std::vector<Cell> cellWrites;

  std::string GetItemText(int, int) override { return {}; }
  void SetItemText(int row, int column, const std::string& text) override { cellWrites.push_back({row, column, text}); }
  int InsertItem(int row, const std::string&) override { return row; }
  std::string GetStatusText() override { return {}; }
  void SetStatusText(const std::string&) override {}
  std::string GetPasswordEditText() override {
    ++passwordReads;
    return password;
  }
  void ShowMessage(const std::string& text, MessageIcon icon) override {
    messages.push_back(text);
    icons.push_back(icon);
  }
  void SetSearchControls(bool) override {}
};

// A dialog state wired to a fake window.  MainDialogState holds atomics and
// a mutex, so it lives on the heap and is not copied.
struct CameraFixture {
  std::unique_ptr<MainDialogState> dlg = std::make_unique<MainDialogState>();
  FakeCameraWindow window;

  CameraFixture() { dlg->windowCalls = &window; }

  // A camera whose reply came from `sender` (by default from the address
  // its reply names, as a real camera's does).
  DeviceEntry& AddCamera(int index, const char* model, const char* ipAddress, const char* sender = nullptr) {
    DeviceEntry& entry = dlg->m_search.devices.entries[index];
    std::memset(&entry, 0, sizeof entry);
    entry.inUse = 1;
    std::strncpy(entry.model, model, sizeof entry.model - 1);
    std::strncpy(entry.ipAddress, ipAddress, sizeof entry.ipAddress - 1);
    entry.prefixLength = 24;
    in_addr from{};
    if (inet_pton(AF_INET, sender ? sender : ipAddress, &from) == 1) entry.senderAddress = from.s_addr;
    return entry;
  }
};
