// The real main dialog as the GUI tests open and drive it, and stand-ins for
// the services it is handed (app/desktop_services.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_services.h"
#include "app/main_dialog.h"
#include "app/message_box.h"

namespace test_support {

enum class Shown {
  Exposed,  // the window system has exposed the window
  Active,   // and made it the active window
};

// A main dialog with `services`, created and initialised as DoModal does it
// (Create), then shown modeless, so that the test keeps the thread, and
// waited for until it is exposed (and active).  `language` is the name of the
// locale's language that the dialog finds (nullopt: as `services` say).  A
// wait that fails is a warning; only when nothing but exposure is asked for
// does it give null.
std::unique_ptr<MainDialog> OpenDialog(const std::optional<std::string>& language = std::nullopt,
                                       Shown shown = Shown::Active, DesktopServices services = {});

// Runs a real event loop until `done` holds or `timeoutMs` has passed (a
// negative one never does), and returns `done()`.  The loop wakes at once for the worker's window calls
// (QTest::qWait sleeps between its rounds and would make every call wait).
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// A locale whose language's English name is `name` (nullopt: the query fails).
platform::LocaleNameSource LocaleNamed(std::optional<std::string> name);

// A sockets layer that starts as the program's does, or fails.
enum class SocketsLayerFault { None, StartFails, WrongVersion };
platform::SocketsLayerStarter SocketsLayerWith(SocketsLayerFault fault);

// Programs started, recorded instead: each argument vector in order.  A
// watched start reports at once that the program did what it was asked.
// Copies share one record.
class RecordingStarter {
 public:
  RecordingStarter();
  platform::ProgramStarter Starter() const;
  std::vector<std::vector<std::string>> Launches() const;
  void Clear();

 private:
  std::shared_ptr<std::vector<std::vector<std::string>>> launches_;
};

// Message boxes recorded instead of shown: the shower to hand the dialog
// records into `boxes`, and `whileShown`, when set, runs for each box after
// it is recorded, as if the box were still open.  The recorder must outlive
// the dialog it is handed to.
class MessageBoxRecorder {
 public:
  MessageBoxShower Shower() {
    return [this](QWidget*, const MessageBoxCall& call) {
      boxes.push_back(call);
      if (whileShown) whileShown(call);
    };
  }
  std::vector<MessageBoxCall> boxes;
  std::function<void(const MessageBoxCall&)> whileShown;
};

}  // namespace test_support
