#include "app/message_box.h"

#include <QMessageBox>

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
  box.exec();
}
