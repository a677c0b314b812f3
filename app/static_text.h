// A static text control.  It keeps the exact text it was given, a lone
// carriage return included, and shows a carriage return as a line break.
#pragma once

#include <QAccessible>
#include <QLabel>
#include <string>

class StaticText : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
  void SetWindowText(const std::string& text) {
    raw_ = text;
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
    // A new text is a new name to assistive technology (the status line
    // is read out as it changes).
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }
  const std::string& GetWindowText() const { return raw_; }

 private:
  std::string raw_;
};
