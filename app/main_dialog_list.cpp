// Acting on the device list: header clicks sort, CTRL+C copies the list as
// CSV, a double click or the context menu opens the selected camera's page.
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include "app/camera_page.h"
#include "app/device_list_view.h"
#include "app/dialog_font.h"
#include "app/main_dialog.h"
#include "app/resource.h"
#include "devicelist/csv.h"
#include "devicelist/sort.h"
#include "model/cell_text.h"
#include "model/list_columns.h"

using namespace model;
using namespace devicelist;

namespace {
constexpr int kVirtualKeyC = 0x43;
}  // namespace

// --- Sorting ----------------------------------------------------------------

// The selected camera stays selected (and current) in its new row, and the
// sorted column shows the header's sort indicator in the sort's direction.
// A camera's address text is its identity within a search.
void MainDialog::OnColumnclickDeviceList(int column) {
  const DeviceTable& table = m_state.m_search.devices;
  const int selected = m_deviceList.GetNextSelectedItem(-1);
  std::string selectedAddress;
  if (selected >= 0 && selected < kMaxDevices) selectedAddress = FieldText(table.entries[selected].ipAddress);

  devicelist::ListSort list{
      m_state.m_search.devices,
      m_state.m_rowCount,
      m_state.m_sortModel,
      m_state.m_sortAddress,
      m_state.m_sortMask,
      m_state.m_sortVersion,
      [this](int row, int cell, const std::string& text) { windowCalls_.SetItemText(row, cell, text); }};
  devicelist::OnColumnClick(list, column);

  if (!selectedAddress.empty())
    for (int row = 0; row < m_deviceList.GetItemCount() && row < kMaxDevices; ++row)
      if (FieldText(table.entries[row].ipAddress) == selectedAddress) {
        m_deviceList.SelectRow(row);
        break;
      }
  const ColumnSortState* state = column == kColumnModel     ? &m_state.m_sortModel
                                 : column == kColumnAddress ? &m_state.m_sortAddress
                                 : column == kColumnMask    ? &m_state.m_sortMask
                                 : column == kColumnVersion ? &m_state.m_sortVersion
                                                            : nullptr;
  if (state && (*state == SortForward || *state == SortReverse)) {
    sortIndicatorColumn_ = column;
    sortIndicatorAscending_ = *state == SortForward;
  }
  // Set every time: the header moves its indicator to any section clicked.
  m_deviceList.ShowSortIndicator(sortIndicatorColumn_, sortIndicatorAscending_);
}

// --- CSV copy -----------------------------------------------------------------

// CTRL+C (SHIFT and ALT do not matter): the column titles and every row, top
// to bottom, as the list holds them.  The cells are the bytes the list was
// given (its cell copy), and the text goes to the clipboard as those bytes,
// as plain 8-bit text: a camera's text that is no valid UTF-8 is
// copied as it came, not with replacement characters.
void MainDialog::OnKeydownDeviceList(int virtualKey) {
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

void MainDialog::OnDblclkDeviceList() { OnPopupIeOpen(); }

// The page of each selected row (at most one: the list selects single rows).
void MainDialog::OnPopupIeOpen() {
  UpdateData(true);
  for (int row = m_deviceList.GetNextSelectedItem(-1); row >= 0 && row < kMaxDevices;
       row = m_deviceList.GetNextSelectedItem(row))
    OpenCameraPage(m_state.m_search.devices.entries[row], m_state.m_openMode, services_.startProgram);
}

// --- Context menu ---------------------------------------------------------------

// One item at `globalPos`: the pointer for a right click anywhere in the
// list, on a row or not; the current row for the keyboard.  Choosing it runs
// the page launch once the menu has closed, as a posted command would.
void MainDialog::OnRclickDeviceList(QPoint globalPos) {
  QMenu menu(this);
  menu.setObjectName("IDR_POPUP_MENU");
  // The dialog's font, as the window menu has (a popup takes the platform's).
  menu.setFont(DialogFont());
  QAction* open = menu.addAction(QString::fromUtf8(UiText(TXT_OPEN_IE, m_state.UiLanguage)));
  open->setData(ID_POPUP_IE_OPEN);
  if (menu.exec(globalPos) == open) {
    const auto openPage = [this] { OnPopupIeOpen(); };
    QMetaObject::invokeMethod(this, openPage, Qt::QueuedConnection);
  }
}
