// Search and Cancel, and the search worker.
#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/window_search.h"
#include "platform/port80.h"

using namespace model;
using namespace discovery;

void MainDialog::OnBnClickedSearch() {
  if (ended_) return;
  // Search is enabled only by the previous worker's last window call (it gave
  // the controls back); after that it only returns, so joining it does not
  // wait on anything.
  if (worker_.joinable()) worker_.join();

  UpdateData(true);
  model::ClearSearchState(m_state.m_search);
  // Cleared here, before Cancel is enabled, so that a Cancel clicked at once
  // is never lost to the worker's start.
  m_state.m_stop.ClearCancel();
  windowCalls_.SetSearchControls(true);
  discovery::EnumerateNics(m_state.m_search);
  // The plan lives until the next click, which finds the worker ended.
  searchPlan_ = DialogSearchPlan(m_state, services_.conversation);
  std::unique_ptr<DiscoveryIo> io = services_.openSearch(searchPlan_);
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
    const std::string helper = platform::Port80HelperPath(services_.programFile());
    const bool nosuid = platform::WhyPort80Refused(helper) == platform::Port80Refusal::kNosuidMount;
    ShowBox(Port80RefusedText(m_state.UiLanguage, helper, nosuid), MessageIcon::Exclamation);
  }
}

// Cancel also works while a connection report is up: the report closes, as
// its OK would, and the worker, back from it, starts no further request.
void MainDialog::OnBnClickedCancelSearch() {
  m_state.m_stop.RequestCancel();
  DismissMessageBoxes();
}

void MainDialog::SearchThreadProc(std::unique_ptr<DiscoveryIo> io) {
  RunWindowSearch(m_state, *io, searchPlan_);
  io.reset();
  workerRunning_ = false;
  // Wakes a close that waits for the worker.
  const auto wake = [] {};
  QMetaObject::invokeMethod(this, wake, Qt::QueuedConnection);
}
