// Acting on the device list: header clicks sort, CTRL+C copies the list as
// CSV, a double click or the context menu opens the selected camera's page.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include "app/camera_page.h"
#include "app/device_list_view.h"
#include "app/resource.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "devicelist/csv.h"
#include "devicelist/sort.h"
#include "model/list_columns.h"

using namespace model;
using namespace devicelist;

namespace {
constexpr int kVirtualKeyC = 0x43;
}  // namespace

// --- Sorting ----------------------------------------------------------------

void CTk_g6_ip_searchDlg::OnColumnclickDeviceList(int column) {
  devicelist::OnColumnClick(devicelist::ListSortOf(m_state), column);
}

// --- CSV copy -----------------------------------------------------------------

// CTRL+C (SHIFT and ALT do not matter): the column titles and every row, top
// to bottom, as the list holds them.  The cells are the bytes the list was
// given (its cell copy), and the text goes to the clipboard as those bytes,
// as plain 8-bit text: a camera's text that is no valid UTF-8 is
// copied as it came, not with replacement characters.
void CTk_g6_ip_searchDlg::OnKeydownDeviceList(int virtualKey) {
  if (virtualKey != kVirtualKeyC || !(QGuiApplication::keyboardModifiers() & Qt::ControlModifier)) return;
  std::vector<std::string> titles;
  for (int column = 0; column < kListColumnCount; ++column)
    titles.push_back(m_deviceList.GetColumnTitle(column).toStdString());
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < m_deviceList.GetItemCount(); ++row) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 0; column < kListColumnCount; ++column) cells.push_back(m_deviceList.CellText(row, column));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const std::string csv = devicelist::CsvText(titles, rows);
  auto* text = new QMimeData;
  text->setData(QStringLiteral("text/plain"), QByteArray(csv.data(), static_cast<qsizetype>(csv.size())));
  clipboard->setMimeData(text);
}

// --- Camera pages -------------------------------------------------------------

void CTk_g6_ip_searchDlg::OnDblclkDeviceList() { OnPopupIeOpen(); }

// The page of each selected row (at most one: the list selects single rows).
void CTk_g6_ip_searchDlg::OnPopupIeOpen() {
  UpdateData(true);
  for (int row = m_deviceList.GetNextSelectedItem(-1); row >= 0 && row < kMaxDevices;
       row = m_deviceList.GetNextSelectedItem(row))
    OpenCameraPage(m_state.m_search.devices.entries[row], m_state.m_openMode);
}

// --- Context menu ---------------------------------------------------------------

// A right click anywhere in the list, on a row or not: one item at the
// pointer.  Choosing it runs the page launch once the menu has closed, as a
// posted command would.
void CTk_g6_ip_searchDlg::OnRclickDeviceList() {
  QMenu menu(this);
  menu.setObjectName("IDR_POPUP_MENU");
  QAction* open = menu.addAction(QString::fromUtf8(UiText(TXT_OPEN_IE, m_state.UiLanguage)));
  open->setData(ID_POPUP_IE_OPEN);
  if (menu.exec(QCursor::pos()) == open) {
    const auto openPage = [this] { OnPopupIeOpen(); };
    QMetaObject::invokeMethod(this, openPage, Qt::QueuedConnection);
  }
}
