// Search and Cancel, the search worker and the list refresh.
#include "app/resource.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "app/device_list_view.h"
#include "discovery/search_run.h"

void CTk_g6_ip_searchDlg::OnBnClickedSearch() {
  if (ended_) return;
  // Search is enabled only by the previous worker's last window call (it gave
  // the controls back); after that it only returns, so joining it does not
  // wait on anything.
  if (worker_.joinable()) worker_.join();

  UpdateData(true);
  ClearSearchState(m_search);
  // Cleared here, before Cancel is enabled, so that a Cancel clicked at once
  // is never lost to the worker's start.
  m_search.cancelRequested = 0;
  SetSearchControls(true);
  EnumerateNics();
  OpenSearchSockets(m_search);
  m_deviceList.DeleteAllItems();

  workerRunning_ = true;
  worker_ = std::thread([this] {
    SearchThreadProc(this);
    workerRunning_ = false;
    // Wakes a close that waits for the worker.
    QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection);
  });
}

void CTk_g6_ip_searchDlg::OnBnClickedCancelSearch() { m_search.cancelRequested = 1; }

unsigned CTk_g6_ip_searchDlg::SearchThreadProc(CTk_g6_ip_searchDlg* dialog) {
  return static_cast<unsigned>(dialog->RunSearch());
}

int CTk_g6_ip_searchDlg::RunSearch() {
  PosixSearchIo io(m_search);
  return ::RunSearch(*this, io, [this](int index) { return QueryFirmwareVersion(index); });
}

void CTk_g6_ip_searchDlg::RefreshDeviceList(bool queryVersions) {
  ::RefreshDeviceList(*this, queryVersions, [this](int index) { return QueryFirmwareVersion(index); });
}

void CTk_g6_ip_searchDlg::EnumerateNics() { ::EnumerateNics(m_search); }
