// The state the main dialog owns (as its member m_state) and the window's
// side of the search works on (window/window_search.h).  The subsystems below
// never see it: each gets its own narrow input (a search plan, a camera
// target and exchange context, a ListSort).
#pragma once

#include <mutex>
#include <string>

#include "window/window_calls.h"
#include "model/device_table.h"
#include "model/ui_text.h"
#include "platform/stop_token.h"

// The admin password as typed.  The edit's change handler writes the whole
// text on the user-interface thread at every keystroke while the search
// worker reads it for each camera exchange, so every access takes the lock,
// reads work on a copy, and each read sees one whole value.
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
  model::UiLanguageIndex UiLanguage = model::kEnglish;
  AdminPassword m_adminPassword;
  int m_openMode = 0;
  int m_rowCount = 0;
  model::ColumnSortState m_sortModel = model::SortInactive;
  model::ColumnSortState m_sortAddress = model::SortInactive;
  model::ColumnSortState m_sortMask = model::SortInactive;
  model::ColumnSortState m_sortVersion = model::SortInactive;
  model::SearchState m_search{};
  // Cancel (the Cancel button) and closing: when the dialog is ending, a
  // camera exchange that has not begun is not started, one in flight is
  // abandoned at once, and a window call does no more than it must.
  platform::StopToken m_stop;
  // The window calls of the dialog (or of a test's fake).
  WindowCalls* windowCalls = nullptr;
};
