/*
 * Gives a marked label the status bar role in the accessibility tree. The mark is a dynamic
 * property that the factory tests on each object Qt offers it; for unmarked objects it returns
 * null, so Qt tries its other factories.
 */
#include "app/status_line_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QVariant>

namespace {

constexpr char kStatusLineProperty[] = "norvaStatusLine";

class StatusLineAccessible : public QAccessibleWidget {
 public:
  explicit StatusLineAccessible(QWidget* label) : QAccessibleWidget(label, QAccessible::StatusBar) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
      // An explicitly set accessible name wins over the shown text.
      if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
    }
    return QAccessibleWidget::text(t);
  }
};

QAccessibleInterface* StatusLineFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget != nullptr && widget->property(kStatusLineProperty).toBool()) return new StatusLineAccessible(widget);
  return nullptr;
}

}  // namespace

void MarkAsStatusLine(QWidget* label) {
  static const bool installed = [] {
    QAccessible::installFactory(StatusLineFactory);
    return true;
  }();
  (void)installed;
  // Qt caches an object's interface, so the mark must precede the first query.
  label->setProperty(kStatusLineProperty, true);
}
