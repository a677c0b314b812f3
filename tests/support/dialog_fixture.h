// The real main dialog as the GUI tests open and drive it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/main_dialog.h"

namespace test_support {

enum class Shown {
  Exposed,  // the window system has exposed the window
  Active,   // and made it the active window
};

// A main dialog created and initialised as DoModal does it (Create), then
// shown modeless, so that the test keeps the thread, and waited for until it
// is exposed (and active).  `language` is the name of the locale's language
// that the dialog finds (nullopt: the locale's own).  A wait that fails is a
// warning; only when nothing but exposure is asked for does it give null.
std::unique_ptr<MainDialog> OpenDialog(const std::optional<std::string>& language = std::nullopt,
                                                Shown shown = Shown::Active);

// Runs a real event loop until `done` holds or `timeoutMs` has passed (a
// negative one never does), and returns `done()`.  The loop wakes at once for the worker's window calls
// (QTest::qWait sleeps between its rounds and would make every call wait).
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Message boxes recorded instead of shown, from construction to destruction.
// `whileShown`, when set, runs for each box after it is recorded, as if the
// box were still open.
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  std::vector<MessageBoxCall> boxes;
  std::function<void(const MessageBoxCall&)> whileShown;
};

}  // namespace test_support
