// The real main dialog as the GUI tests open and drive it, and stand-ins for
// the services it is handed (app/desktop_services.h).
#pragma once

#include <QTreeWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop_services.h"
#include "app/main_dialog.h"
#include "app/message_box.h"

namespace test_support {

// The window's controls by their stable object names (what scripts and
// accessibility tools see), so that a test can walk tables of them.
namespace Control {
enum : int {
  Close = 1,
  Search = 1000,
  Cancel = 1001,
  DeviceList = 1004,
  Password = 1015,
  Status = 1018,
  UpdateStart = 1019,
  UpdatePath = 1020,
  UpdateFolder = 1021,
  OpenViewer = 1023,
  OpenSetting = 1024,
  PasswordLabel = 1025,
  OpenGroup = 1026,
  UpdateGroup = 1027,
  ClipboardHint = 1029,
  UpdateCancel = 1032,
  UpdateProgress = 1033,
  Status2 = 1034,
  BatchAutoFocus = 1045,
  AboutTitle = 1051,
};
}  // namespace Control
// The control of `window` (the main window or the About box) with that
// object name; null when it has none.
QWidget* ControlOf(const QWidget& window, int control);

// The text that row `row`, column `column` of the list shows; empty for a
// cell that does not exist.
inline QString ShownText(const QTreeWidget& list, int row, int column) {
  const QTreeWidgetItem* item = list.topLevelItem(row);
  return item && column >= 0 && column < list.columnCount() ? item->text(column) : QString();
}

enum class Shown {
  Exposed,  // the window system has exposed the window
  Active,   // and made it the active window
};

// A main dialog with `services`, set up as the program does it
// (setUp), then shown modeless, so that the test keeps the thread, and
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

// Start-up checks that pass as the program's do, or whose sockets layer
// fails to start or offers the wrong version.
enum class SocketsLayerFault { None, StartFails, WrongVersion };
StartupChecks StartupWith(SocketsLayerFault fault);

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
