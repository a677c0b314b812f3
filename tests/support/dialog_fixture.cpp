#include "support/dialog_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "platform/locale_name.h"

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

std::unique_ptr<MainDialog> OpenDialog(const std::optional<std::string>& language, Shown shown) {
  FilterSizeHintNotices();
  if (language) platform::SetLocaleLanguageNameForTests(language);
  auto dialog = std::make_unique<MainDialog>();
  dialog->Create();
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

MessageBoxRecorder::MessageBoxRecorder() {
  SetMessageBoxHookForTests([this](const MessageBoxCall& call) {
    boxes.push_back(call);
    if (whileShown) whileShown(call);
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxHookForTests(nullptr); }

}  // namespace test_support
