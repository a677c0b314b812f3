// The window's own behaviour: layout on resize, the minimum size and the
// window menu's commands.
#include <QGuiApplication>
#include <QResizeEvent>
#include <QShowEvent>
#include <QWindow>

#include "app/dialog_layout.h"
#include "app/resource.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "devicelist/device_list_view.h"

void CTk_g6_ip_searchDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  OnSize(event->size().width(), event->size().height());
}

void CTk_g6_ip_searchDlg::OnSize(int cx, int cy) {
  auto place = [](QWidget* w, const LayoutRect& r) {
    if (w) w->setGeometry(r.left, r.top, r.width, r.height);
  };
  place(GetDlgItem(IDC_DEVICE_LIST), DeviceListRect(cx, cy));
  place(GetDlgItem(IDC_CLIPBOARD_HINT), ClipboardHintRect(cx, cy));
  for (const RightEdgeControl& c : RightEdgeControls()) {
    QWidget* w = GetDlgItem(c.id);
    if (!w) continue;  // not created yet
    const QRect r = w->geometry();
    w->setGeometry(cx - c.k, r.top(), r.width(), r.height());
  }
  update();
}

void CTk_g6_ip_searchDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ApplyMinimumSize();
}

// The limit holds for the whole window, frame and caption included: the
// client minimum is what is left of it once the frame that the window system
// reports is taken off.  Where no frame is known (offscreen), the frame of
// the platform the sizes come from, 16 x 38, stands in.
void CTk_g6_ip_searchDlg::ApplyMinimumSize() {
  int frameWidth = frameGeometry().width() - geometry().width();
  int frameHeight = frameGeometry().height() - geometry().height();
  if (frameWidth <= 0 && frameHeight <= 0) {
    frameWidth = 16;
    frameHeight = 38;
  }
  setMinimumSize(kMinTrackWidth - frameWidth, kMinTrackHeight - frameHeight);
}

void CTk_g6_ip_searchDlg::OnSysCommand(unsigned id) {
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
      close();
      return;
    default:
      return;
  }
}
