// Search and Cancel, and the search worker.
#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "window/window_search.h"
#include "platform/port80.h"

using namespace model;
using namespace discovery;

void MainDialog::startSearch() {
  if (ended_) return;
  // Search is enabled only by the previous worker's last window call (it gave
  // the controls back); after that it only returns, so joining it does not
  // wait on anything.
  if (worker_.joinable()) worker_.join();

  readOpenMode();
  model::ClearSearchState(state_.m_search);
  // Cleared here, before Cancel is enabled, so that a Cancel clicked at once
  // is never lost to the worker's start.
  state_.m_stop.ClearCancel();
  windowCalls_.SetSearchControls(true);
  EnumerateNics(state_.m_search);
  // The plan lives until the next click, which finds the worker ended.
  searchPlan_ = DialogSearchPlan(state_, services_.conversation);
  std::unique_ptr<DiscoveryIo> io = services_.openSearch(searchPlan_);
  ui_.deviceList->DeleteAllItems();
  sortIndicatorColumn_ = -1;  // the new rows come unsorted
  ui_.deviceList->ShowSortIndicator(-1, true);

  const bool receivePortRefused = io->ReceivePortRefused();
  const bool receivePortInUse = io->ReceivePortInUse();
  workerRunning_ = true;
  worker_ = std::thread([this, io = std::move(io)]() mutable { runSearchWorker(std::move(io)); });

  // The search runs on what it could open; the operator hears once why
  // cameras may be missing, while it runs.
  if (receivePortRefused && !port80NoticeShown_) {
    port80NoticeShown_ = true;
    const std::string helper = platform::Port80HelperPath(services_.programFile());
    const bool nosuid = platform::WhyPort80Refused(helper) == platform::Port80Refusal::kNosuidMount;
    showBox(Port80RefusedText(state_.UiLanguage, helper, nosuid), MessageIcon::Exclamation);
  } else if (receivePortInUse && !port80InUseNoticeShown_) {
    port80InUseNoticeShown_ = true;
    showBox(Port80InUseText(state_.UiLanguage, platform::FindPort80Holder()), MessageIcon::Exclamation);
  }
}

// Cancel also works while a connection report is up: the report closes, as
// its OK would, and the worker, back from it, starts no further request.
void MainDialog::cancelSearch() {
  state_.m_stop.RequestCancel();
  DismissMessageBoxes();
}

void MainDialog::runSearchWorker(std::unique_ptr<DiscoveryIo> io) {
  RunWindowSearch(state_, *io, searchPlan_);
  io.reset();
  workerRunning_ = false;
  // Wakes a close that waits for the worker.
  const auto wake = [] {};
  QMetaObject::invokeMethod(this, wake, Qt::QueuedConnection);
}
