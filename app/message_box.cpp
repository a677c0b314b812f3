#include "app/message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/dialog_font.h"

using namespace model;

namespace {
std::function<void(const MessageBoxCall&)>& Hook() {
  static std::function<void(const MessageBoxCall&)> hook;
  return hook;
}
}  // namespace

void SetMessageBoxHookForTests(std::function<void(const MessageBoxCall&)> hook) { Hook() = std::move(hook); }

void ShowMessageBox(QWidget* owner, const std::string& text, const std::string& caption, MessageIcon icon) {
  if (Hook()) {
    Hook()({text, caption, icon});
    return;
  }
  QMessageBox box(icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  // The windows' own font, proportional in both languages (a message box
  // would otherwise take the platform's, whose Japanese fallback is a
  // fixed-width face).
  box.setFont(DialogFont());
  // While the operator works in another program, a report takes no keyboard
  // from it: the box is shown without activation and the window manager is
  // asked to mark it as wanting attention.  A key typed there then cannot
  // dismiss it unseen.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    QTimer::singleShot(0, &box, [&box] { QApplication::alert(&box); });
  }
  box.exec();
}
