// The window's own behaviour: layout on resize, the minimum size and the
// window menu's commands.
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWindow>
#include <algorithm>

#include "app/device_list_view.h"
#include "app/dialog_layout.h"
#include "app/main_dialog.h"
#include "app/resource.h"

using namespace model;

void MainDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
  ApplyMinimumSize();
}

// Minimising and restoring come through here like any other size change;
// the kind of change plays no part, only the client size reported.
void MainDialog::OnSize(int cx, int cy) {
  // A control that does not exist yet is skipped.  A client area too small
  // for the arithmetic (a minimised window reports 0 x 0) gives an empty
  // control rather than a negative size.
  auto place = [](QWidget* w, int left, int top, int width, int height) {
    if (w) w->setGeometry(left, top, std::max(0, width), std::max(0, height));
  };
  const LayoutRect list = DeviceListRect(cx, cy);
  place(GetDlgItem(IDC_DEVICE_LIST), list.left, list.top, list.width, list.height);
  const LayoutRect hint = ClipboardHintRect(cx, cy);
  place(GetDlgItem(IDC_CLIPBOARD_HINT), hint.left, hint.top, hint.width, hint.height);
  for (const RightEdgeControl& c : kRightEdgeControls) {
    QWidget* w = GetDlgItem(c.id);
    if (!w) continue;
    const QRect r = w->geometry();  // already in the dialog's client coordinates
    place(w, cx - c.k, r.top(), r.width(), r.height());
  }
  // Moved controls repaint themselves; the background between them is
  // erased and painted anew as a whole.
  update();
}

void MainDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ApplyMinimumSize();
}

// On X11 the frame is known only once the window manager has decorated the
// mapped window, which moves the client window inside its frame.
void MainDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  ApplyMinimumSize();
}

// The limit holds for the whole window, frame and caption included: the
// client minimum is what is left of it once the frame that the window system
// reports is taken off.  Setting the same minimum again changes nothing.
// The offscreen and minimal platforms draw no frame; what they report is
// made up, so there the frame counts as unknown.
void MainDialog::ApplyMinimumSize() {
  QMargins frame;
  const QString platform = QGuiApplication::platformName();
  const bool framesDrawn = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  if (const QWindow* window = windowHandle(); window && framesDrawn) frame = window->frameMargins();
  const ClientSize minimum = MinimumClientSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  if (minimumSize() != QSize(minimum.width, minimum.height)) setMinimumSize(minimum.width, minimum.height);
}

void MainDialog::OnSysCommand(unsigned id) {
  // The low four bits are the window system's own; only the rest names the
  // command.
  switch (id & 0xFFF0) {
    case IDM_ABOUTBOX:
      RunAboutBox();
      return;
    case IDM_VIEW_HELP:
      OpenReadme();
      return;
    case SC_MINIMIZE:
      showMinimized();
      return;
    case SC_MAXIMIZE:
      showMaximized();
      return;
    case SC_RESTORE:
      showNormal();
      return;
    case SC_CLOSE:
      // Ends the dialog as the close box does; called directly, so that a
      // modal box's block on the window's close requests cannot swallow it.
      OnCancel();
      return;
    default:
      return;
  }
}
