// Search and Cancel, and the search worker.
#include "app/device_list_view.h"
#include "app/message_box.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "camera/firmware_version.h"
#include "discovery/search_run.h"
#include "platform/port80.h"

using namespace model;

using namespace camera;
using namespace discovery;

void CTk_g6_ip_searchDlg::OnBnClickedSearch() {
  if (ended_) return;
  // Search is enabled only by the previous worker's last window call (it gave
  // the controls back); after that it only returns, so joining it does not
  // wait on anything.
  if (worker_.joinable()) worker_.join();

  UpdateData(true);
  model::ClearSearchState(m_state.m_search);
  // Cleared here, before Cancel is enabled, so that a Cancel clicked at once
  // is never lost to the worker's start.
  m_state.m_search.cancelRequested = 0;
  windowCalls_.SetSearchControls(true);
  discovery::EnumerateNics(m_state.m_search);
  std::unique_ptr<DiscoveryIo> io = searchIoFactory_(m_state.m_search);
  m_deviceList.DeleteAllItems();
  sortIndicatorColumn_ = -1;  // the new rows come unsorted
  m_deviceList.ShowSortIndicator(-1, true);

  const bool receivePortRefused = io->ReceivePortRefused();
  workerRunning_ = true;
  worker_ = std::thread([this, io = std::move(io)]() mutable { SearchThreadProc(std::move(io)); });

  // The search runs on what it could open; the operator hears once why
  // cameras may be missing, while it runs.
  if (receivePortRefused && !port80NoticeShown_) {
    port80NoticeShown_ = true;
    const std::string helper = platform::Port80HelperPath();
    const bool nosuid = platform::WhyPort80Refused(helper) == platform::Port80Refusal::kNosuidMount;
    ShowMessageBox(this, Port80RefusedText(m_state.UiLanguage, helper, nosuid), UiText(TXT_TITLE, m_state.UiLanguage),
                   MessageIcon::Exclamation);
  }
}

void CTk_g6_ip_searchDlg::OnBnClickedCancelSearch() { m_state.m_search.cancelRequested = 1; }

std::unique_ptr<DiscoveryIo> CTk_g6_ip_searchDlg::OpenPosixSearch(SearchState& search) {
  return discovery::OpenSearchSockets(search);
}

void CTk_g6_ip_searchDlg::SearchThreadProc(std::unique_ptr<DiscoveryIo> io) {
  discovery::RunSearch(m_state, *io,
                       [this](int index) { return camera::QueryFirmwareVersion(m_state, index, cameraExchange_); });
  io.reset();
  workerRunning_ = false;
  // Wakes a close that waits for the worker.
  const auto wake = [] {};
  QMetaObject::invokeMethod(this, wake, Qt::QueuedConnection);
}
