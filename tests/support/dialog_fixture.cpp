#include "support/dialog_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

using namespace model;

namespace test_support {

namespace {

// The offscreen platform warns each time a window's size hints change, it is
// raised or grabs the keyboard, none of which it can do; a failing test's
// output would drown in these lines.
// Every other message goes on to the handler before it (Qt Test's, which
// the filter is put in front of once a test runs).
QtMessageHandler nextHandler = nullptr;

void DropSizeHintNotices(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support "))) return;
  if (nextHandler) nextHandler(type, context, message);
}

void FilterSizeHintNotices() {
  static const bool installed = (nextHandler = qInstallMessageHandler(DropSizeHintNotices), true);
  (void)installed;
}

}  // namespace

std::unique_ptr<MainDialog> OpenDialog(const std::optional<std::string>& language, Shown shown,
                                       DesktopServices services) {
  FilterSizeHintNotices();
  if (language) services.localeLanguageName = LocaleNamed(language);
  auto dialog = std::make_unique<MainDialog>(std::move(services));
  dialog->setUp();
  dialog->show();
  if (!QTest::qWaitForWindowExposed(dialog.get())) {
    if (shown == Shown::Exposed) return nullptr;
    qWarning("dialog not exposed");
  }
  if (shown == Shown::Active) {
    dialog->activateWindow();
    if (!QTest::qWaitForWindowActive(dialog.get())) qWarning("dialog not active");
  }
  return dialog;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
  if (done()) return true;
  QEventLoop loop;
  QElapsedTimer timer;
  timer.start();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done() || (timeoutMs >= 0 && timer.elapsed() >= timeoutMs)) loop.quit();
  });
  poll.start(2);
  loop.exec();
  return done();
}

QWidget* ControlOf(const QWidget& window, int control) {
  return window.findChild<QWidget*>(QString::number(control));
}

platform::LocaleNameSource LocaleNamed(std::optional<std::string> name) {
  return [name] { return name; };
}

StartupChecks StartupWith(SocketsLayerFault fault) {
  StartupChecks checks;
  checks.programStart = [fault] { return fault == SocketsLayerFault::None; };
  checks.windowStart = [fault] {
    switch (fault) {
      case SocketsLayerFault::StartFails:
        return StartupChecks::Sockets::NotStarted;
      case SocketsLayerFault::WrongVersion:
        return StartupChecks::Sockets::WrongVersion;
      case SocketsLayerFault::None:
        break;
    }
    return StartupChecks::Sockets::Ready;
  };
  return checks;
}

RecordingStarter::RecordingStarter() : launches_(std::make_shared<std::vector<std::vector<std::string>>>()) {}

platform::ProgramStarter RecordingStarter::Starter() const {
  return [launches = launches_](const std::vector<std::string>& argv, int graceMs) {
    platform::WatchedStart result;
    if (argv.empty() || argv[0].empty()) {
      result.error = ENOENT;
      return result;
    }
    launches->push_back(argv);
    if (graceMs >= 0) {
      // The outcome: the program did what it was asked.
      int pair[2];
      if (pipe2(pair, O_CLOEXEC) == 0) {
        const int done = 0;
        ssize_t ignored = write(pair[1], &done, sizeof done);
        (void)ignored;
        close(pair[1]);
        result.outcomeFd = pair[0];
      }
    }
    return result;
  };
}

std::vector<std::vector<std::string>> RecordingStarter::Launches() const { return *launches_; }

void RecordingStarter::Clear() { launches_->clear(); }

}  // namespace test_support
