#include "app/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include <vector>

#include "app/dialog_font.h"

namespace {
// The boxes shown now, innermost last.
std::vector<QPointer<QMessageBox>>& ShownBoxes() {
  static std::vector<QPointer<QMessageBox>> boxes;
  return boxes;
}

class ShownWhileAlive {
 public:
  explicit ShownWhileAlive(QMessageBox& box) { ShownBoxes().push_back(&box); }
  ~ShownWhileAlive() { ShownBoxes().pop_back(); }
  ShownWhileAlive(const ShownWhileAlive&) = delete;
  ShownWhileAlive& operator=(const ShownWhileAlive&) = delete;
};

// What a modal box does for the program's other windows: while it lives,
// they take no mouse, wheel, key, touch or tablet input, and when the
// operator turns to one of them the box is brought forward instead.  The
// box's own windows (its popups) are left alone, and so are two ways out:
// the window system's close request (the close box, Alt+F4, the window
// manager's Close), which a modal box would swallow, and clicks on the one
// control the caller names (the search's Cancel).
class OtherWindowsBlocked : public QObject {
 public:
  OtherWindowsBlocked(QWidget& box, QWidget* stillClickable) : box_(box), clickable_(stillClickable) {
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
      if (window != nullptr && !IsBoxWindow(window)) {
        box_.raise();
        box_.activateWindow();
      }
    });
  }
  ~OtherWindowsBlocked() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
        return !IsBoxWindow(WindowOf(object)) && !ForClickable(object, static_cast<QMouseEvent*>(event));
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::InputMethod:
        return !IsBoxWindow(WindowOf(object));
      // A drag from another program: refused, so that nothing is dropped.
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        if (IsBoxWindow(WindowOf(object))) return false;
        event->ignore();
        return true;
      default:
        return false;
    }
  }

 private:
  static QWindow* WindowOf(QObject* object) {
    if (object->isWindowType()) return static_cast<QWindow*>(object);
    if (object->isWidgetType()) return static_cast<QWidget*>(object)->window()->windowHandle();
    return nullptr;
  }
  bool IsBoxWindow(QWindow* window) const {
    if (window == nullptr) return true;  // not a window's input
    for (; window != nullptr; window = window->transientParent())
      if (window == box_.windowHandle()) return true;
    return false;
  }
  // A mouse event on its way to the clickable control: through its window
  // (a press only where the control lies; a move or release may belong to a
  // press on it) and then to the control itself.
  bool ForClickable(QObject* object, const QMouseEvent* mouse) const {
    if (clickable_.isNull() || !clickable_->isEnabled() || !clickable_->isVisible()) return false;
    if (object->isWidgetType()) {
      const auto* widget = static_cast<const QWidget*>(object);
      return widget == clickable_ || clickable_->isAncestorOf(widget);
    }
    QWidget* top = clickable_->window();
    if (object != top->windowHandle()) return false;
    if (mouse->type() == QEvent::MouseMove || mouse->type() == QEvent::MouseButtonRelease) return true;
    const QWidget* hit = top->childAt(top->mapFromGlobal(mouse->globalPosition().toPoint()));
    return hit != nullptr && (hit == clickable_ || clickable_->isAncestorOf(hit));
  }
  QWidget& box_;
  const QPointer<QWidget> clickable_;
};
}  // namespace

bool MessageBoxShown() { return !ShownBoxes().empty(); }

void DismissMessageBoxes() {
  for (const QPointer<QMessageBox>& box : ShownBoxes())
    if (box) box->done(QMessageBox::Ok);
}

void ShowMessageBox(QWidget* owner, const MessageBoxCall& call) {
  QMessageBox box(call.icon == MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                  QString::fromStdString(call.caption), QString::fromStdString(call.text), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);
  box.setEscapeButton(QMessageBox::Ok);
  // A dialog: a title and a close box, nothing to minimise or maximise.
  box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The windows' own font, proportional in both languages (a message box
  // would otherwise take the platform's, whose Japanese fallback is a
  // fixed-width face).
  box.setFont(DialogFont());
  const ShownWhileAlive shown(box);
  // Qt keeps the window system's close requests from every window that a
  // modal box blocks, so the box is shown without Qt's modality and keeps
  // the program's other windows from input itself, not even a drop from
  // another program getting through.
  box.setModal(false);  // a message box is modal from its construction
  OtherWindowsBlocked blocked(box, call.stillClickable);
  // While the operator works in another program, a report takes no keyboard
  // from it: the box is shown without activation and the window manager is
  // asked to mark it as wanting attention.  A key typed there then cannot
  // dismiss it unseen.
  const bool inactive = QGuiApplication::applicationState() != Qt::ApplicationActive;
  if (inactive) box.setAttribute(Qt::WA_ShowWithoutActivating);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  box.show();
  // Qt asks for the activation of the modal windows it maps, not of this
  // one: while the program is active the report takes the keyboard, with a
  // window manager or without.
  if (inactive)
    QApplication::alert(&box);
  else
    box.activateWindow();
  loop.exec(QEventLoop::DialogExec);
}
