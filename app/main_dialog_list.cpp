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
#include "devicelist/csv.h"
#include "devicelist/sort.h"
#include "model/cell_text.h"
#include "model/list_columns.h"

using namespace model;
using namespace devicelist;

// --- Sorting ----------------------------------------------------------------

// The selected camera stays selected (and current) in its new row, and the
// sorted column shows the header's sort indicator in the sort's direction.
// A camera's address text is its identity within a search.
void MainDialog::sortByColumn(int column) {
  const DeviceTable& table = state_.m_search.devices;
  const int selected = ui_.deviceList->GetNextSelectedItem(-1);
  std::string selectedAddress;
  if (selected >= 0 && selected < kMaxDevices) selectedAddress = FieldText(table.entries[selected].ipAddress);

  devicelist::ListSort list{
      state_.m_search.devices,
      state_.m_rowCount,
      state_.m_sortModel,
      state_.m_sortAddress,
      state_.m_sortMask,
      state_.m_sortVersion,
      [this](int row, int cell, const std::string& text) { windowCalls_.SetItemText(row, cell, text); }};
  devicelist::OnColumnClick(list, column);

  if (!selectedAddress.empty())
    for (int row = 0; row < ui_.deviceList->GetItemCount() && row < kMaxDevices; ++row)
      if (FieldText(table.entries[row].ipAddress) == selectedAddress) {
        ui_.deviceList->SelectRow(row);
        break;
      }
  const ColumnSortState* state = column == kColumnModel     ? &state_.m_sortModel
                                 : column == kColumnAddress ? &state_.m_sortAddress
                                 : column == kColumnMask    ? &state_.m_sortMask
                                 : column == kColumnVersion ? &state_.m_sortVersion
                                                            : nullptr;
  if (state && (*state == SortForward || *state == SortReverse)) {
    sortIndicatorColumn_ = column;
    sortIndicatorAscending_ = *state == SortForward;
  }
  // Set every time: the header moves its indicator to any section clicked.
  ui_.deviceList->ShowSortIndicator(sortIndicatorColumn_, sortIndicatorAscending_);
}

// --- CSV copy -----------------------------------------------------------------

// CTRL+C in the list (SHIFT and ALT do not matter): the column titles and
// every row, top to bottom, as the list holds them.  The cells are the bytes the list was
// given (its cell copy), and the text goes to the clipboard as those bytes,
// as plain 8-bit text: a camera's text that is no valid UTF-8 is
// copied as it came, not with replacement characters.
void MainDialog::copyListAsCsv() {
  std::vector<std::string> titles;
  for (int column = 0; column < kListColumnCount; ++column)
    titles.push_back(ui_.deviceList->GetColumnTitle(column).toStdString());
  std::vector<std::vector<std::string>> rows;
  for (int row = 0; row < ui_.deviceList->GetItemCount(); ++row) {
    std::vector<std::string>& cells = rows.emplace_back();
    for (int column = 0; column < kListColumnCount; ++column) cells.push_back(ui_.deviceList->CellText(row, column));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  const std::string csv = devicelist::CsvText(titles, rows);
  auto* text = new QMimeData;
  text->setData(QStringLiteral("text/plain"), QByteArray(csv.data(), static_cast<qsizetype>(csv.size())));
  clipboard->setMimeData(text);
}

// --- Camera pages -------------------------------------------------------------

// The page of each selected row (at most one: the list selects single rows).
void MainDialog::openSelectedCameraPage() {
  readOpenMode();
  for (int row = ui_.deviceList->GetNextSelectedItem(-1); row >= 0 && row < kMaxDevices;
       row = ui_.deviceList->GetNextSelectedItem(row))
  {
    const DeviceEntry& entry = state_.m_search.devices.entries[row];
    if (OpenCameraPage(entry, state_.m_openMode, services_.startProgram) == PageLaunch::kNotItsOwnAddress)
      showBox(PageNotItsOwnAddressText(state_.UiLanguage, entry), MessageIcon::Exclamation);
  }
}

// --- Context menu ---------------------------------------------------------------

// One item at `globalPos`: the pointer for a right click anywhere in the
// list, on a row or not; the current row for the keyboard.  Choosing it runs
// the page launch once the menu has closed, as a posted command would.
void MainDialog::showListMenu(QPoint globalPos) {
  QMenu menu(this);
  menu.setObjectName("IDR_POPUP_MENU");
  // The dialog's font, as the window menu has (a popup takes the platform's).
  menu.setFont(DialogFont());
  QAction* open = menu.addAction(QString::fromUtf8(UiText(TXT_OPEN_IE, state_.UiLanguage)));
  if (menu.exec(globalPos) == open) {
    const auto openPage = [this] { openSelectedCameraPage(); };
    QMetaObject::invokeMethod(this, openPage, Qt::QueuedConnection);
  }
}
