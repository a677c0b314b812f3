// The window's own behaviour: layout on resize, the minimum size and the
// window menu's state.
#include <QGuiApplication>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWindow>
#include <algorithm>

#include "app/device_list_view.h"
#include "app/dialog_layout.h"
#include "app/static_text.h"
#include "app/main_dialog.h"

using namespace model;

void MainDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  placeControls(event->size());
  scheduleMinimumSize();
}

// Minimising and restoring come through here like any other size change;
// the kind of change plays no part, only the client size reported.
void MainDialog::placeControls(QSize client) {
  // A client area too small for the arithmetic (a minimised window reports
  // 0 x 0) gives an empty control rather than a negative size.
  auto place = [](QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, std::max(0, width), std::max(0, height));
  };
  const int cx = client.width();
  const int cy = client.height();
  const LayoutRect list = DeviceListRect(cx, cy);
  place(ui_.deviceList, list.left, list.top, list.width, list.height);
  const LayoutRect hint = ClipboardHintRect(cx, cy);
  place(ui_.clipboardHint, hint.left, hint.top, hint.width, hint.height);
  for (const RightEdgeControl& c : kRightEdgeControls) {
    QWidget* w = rightColumnControl(c.control);
    const QRect r = w->geometry();  // already in the dialog's client coordinates
    place(w, cx - c.k, r.top(), r.width(), r.height());
  }
  // Moved controls repaint themselves; the background between them is
  // erased and painted anew as a whole.
  update();
}

QWidget* MainDialog::rightColumnControl(RightColumn control) const {
  switch (control) {
    case RightColumn::Search:
      return ui_.search;
    case RightColumn::Cancel:
      return ui_.cancel;
    case RightColumn::PasswordLabel:
      return ui_.passwordLabel;
    case RightColumn::Password:
      return ui_.password;
    case RightColumn::OpenGroup:
      return ui_.openGroup;
    case RightColumn::OpenViewer:
      return ui_.openViewer;
    case RightColumn::OpenSetting:
      return ui_.openSetting;
    case RightColumn::Status:
      return ui_.status;
    case RightColumn::Close:
      return ui_.close;
  }
  return ui_.close;
}

void MainDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  applyMinimumSize();
}

void MainDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  scheduleMinimumSize();
}

// On X11 the frame is known only once the window manager has decorated the
// mapped window: it takes the window into its frame (ReparentNotify), puts
// the frame's size into the window's _NET_FRAME_EXTENTS property
// (PropertyNotify) and moves or resizes the window (ConfigureNotify), and Qt
// passes on no move or resize when the window's place and size stay the
// same.  The numbers are the X protocol's event codes; the top bit marks an
// event sent by another client.
bool MainDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
  if (eventType == "xcb_generic_event_t") {
    constexpr unsigned kReparentNotify = 21, kConfigureNotify = 22, kPropertyNotify = 28;
    const unsigned code = *static_cast<const unsigned char*>(message) & 0x7fu;
    if (code == kReparentNotify || code == kConfigureNotify || code == kPropertyNotify) scheduleMinimumSize();
  }
  return QDialog::nativeEvent(eventType, message, result);
}

// Qt takes a new frame in only after it has passed on the move or resize
// that came with it, so the frame is read once the events in hand are
// handled, not in the middle of them.
void MainDialog::scheduleMinimumSize() {
  if (minimumSizeScheduled_) return;
  minimumSizeScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    minimumSizeScheduled_ = false;
    applyMinimumSize();
  });
}

// The limit holds for the whole window, frame and caption included: the
// client minimum is what is left of it once the frame that the window system
// reports is taken off.  Setting the same minimum again changes nothing.
// The offscreen and minimal platforms draw no frame; what they report is
// made up, so there the frame counts as unknown.
// The frame is the one the window system first reports for the window in
// its normal state, and it stays: the window manager draws other frames for
// other states (Openbox no borders round a maximised window), and while a
// restore is under way Qt already calls the window normal when the window
// manager has not yet given it back its normal frame.  A minimum taken from
// such a frame would hold the restored window to a larger size than it had.
void MainDialog::applyMinimumSize() {
  const QString platform = QGuiApplication::platformName();
  const bool framesDrawn = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  const bool normal = !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  if (const QWindow* window = windowHandle(); window && framesDrawn && normal && normalFrame_.isNull()) {
    // While the window manager is still building its frame, Qt may measure
    // the window against a frame window that does not hold it yet and come
    // out with negative margins: no frame yet.
    const QMargins reported = window->frameMargins();
    if (reported.left() >= 0 && reported.top() >= 0 && reported.right() >= 0 && reported.bottom() >= 0)
      normalFrame_ = reported;
  }
  const QMargins& frame = normalFrame_;
  const ClientSize minimum = MinimumClientSize(frame.left() + frame.right(), frame.top() + frame.bottom());
  if (minimumSize() != QSize(minimum.width, minimum.height)) setMinimumSize(minimum.width, minimum.height);
}

// The window menu offers what the window's state allows: Restore for a
// minimised or maximised window, Minimize and Maximize unless the window is
// so already.
void MainDialog::updateWindowMenu() {
  const Qt::WindowStates states = windowState();
  menuActions_.restore->setEnabled(states & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
  menuActions_.minimize->setEnabled(!(states & Qt::WindowMinimized));
  menuActions_.maximize->setEnabled(!(states & (Qt::WindowMaximized | Qt::WindowFullScreen)));
}
