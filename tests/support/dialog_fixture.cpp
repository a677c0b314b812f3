#include "support/dialog_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "platform/locale_name.h"

using namespace model;

namespace test_support {

std::unique_ptr<CTk_g6_ip_searchDlg> OpenDialog(const std::optional<std::string>& language, Shown shown) {
  if (language) platform::SetLocaleLanguageNameForTests(language);
  auto dialog = std::make_unique<CTk_g6_ip_searchDlg>();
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
