// The state the main dialog owns (as its member m_state) and the search run
// and the list refresh work on; the other subsystems get narrow views of it
// (camera/camera_exchange.h ExchangeContext, devicelist/sort.h ListSort).
// The logic that reads and writes it lives in the subsystem folders and is
// testable without a window.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "model/device_table.h"
#include "model/dialog_window.h"
#include "model/ui_text.h"
#include "platform/wake_signal.h"

namespace model {

// The admin password as typed.  The edit's change handler writes it on the
// user-interface thread while the search worker reads and writes it, so every
// access takes the lock and reads work on a copy.
class AdminPassword {
 public:
  std::string Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  void Set(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    Wipe();
    // A longer text would move the characters to a new block and leave the
    // old one behind unwiped: make room first, in a wiped block of our own.
    if (text.size() > text_.capacity()) {
      std::string larger;
      larger.reserve(text.size() * 2);
      text_.swap(larger);
    }
    text_.assign(text);
  }
  bool Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.empty();
  }
  ~AdminPassword() { Wipe(); }

 private:
  void Wipe() {
    volatile char* p = text_.data();
    for (size_t i = 0; i < text_.size(); ++i) p[i] = 0;
  }
  mutable std::mutex mutex_;
  std::string text_;
};

struct MainDialogState {
  UiLanguageIndex UiLanguage = kEnglish;
  AdminPassword m_adminPassword;
  int m_openMode = 0;
  int m_rowCount = 0;
  ColumnSortState m_sortModel = SortInactive;
  ColumnSortState m_sortAddress = SortInactive;
  ColumnSortState m_sortMask = SortInactive;
  ColumnSortState m_sortVersion = SortInactive;
  SearchState m_search{};
  // Set when the dialog is ending: a camera exchange that has not begun is
  // not started, one in flight is abandoned at once (m_closingSignal wakes
  // its wait), and a window call does no more than it must.
  std::atomic<bool> m_closing{false};
  platform::WakeSignal m_closingSignal;
  void BeginClosing() {
    m_closing = true;
    m_closingSignal.Raise();
  }
  // The window calls of the dialog (or of a test's fake).
  DialogWindow* windowCalls = nullptr;
};

}  // namespace model
