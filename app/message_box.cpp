#include "app/message_box.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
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

// What a modal box does for the program's other windows, for a box shown
// without modality: while it lives, they take no mouse, wheel, key, touch or
// tablet input and no close request, and when the operator turns to one of
// them the box is brought forward instead.  The box's own windows (its
// popups) are left alone.
class OtherWindowsBlocked : public QObject {
 public:
  explicit OtherWindowsBlocked(QWidget& box) : box_(box) {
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
      // The window system's close requests (the close box, Alt+F4); the
      // program's own close (its window menu's Close, Close pressed by a
      // screen reader) goes through.
      case QEvent::Close:
        if (!event->spontaneous() || !object->isWindowType() || IsBoxWindow(static_cast<QWindow*>(object)))
          return false;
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
  QWidget& box_;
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
  // The windows' own font, proportional in both languages (a message box
  // would otherwise take the platform's, whose Japanese fallback is a
  // fixed-width face).
  box.setFont(DialogFont());
  const ShownWhileAlive shown(box);
  // The program's other windows take no input while the box is up, not even
  // a drop from another program, whether the box is modal or not.
  OtherWindowsBlocked blocked(box);
  // While the operator works in another program, a report takes no keyboard
  // from it: the box is shown without activation and the window manager is
  // asked to mark it as wanting attention.  A key typed there then cannot
  // dismiss it unseen.  Qt's X11 platform asks the window manager to activate
  // every modal window it maps, so such a box is shown without modality and
  // keeps the program's other windows from input itself.
  if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
    box.setAttribute(Qt::WA_ShowWithoutActivating);
    box.setModal(false);  // a message box is modal from its construction
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    QApplication::alert(&box);
    loop.exec(QEventLoop::DialogExec);
    return;
  }
  box.exec();
}
