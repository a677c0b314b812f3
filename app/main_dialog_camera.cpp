// Batch auto focus: every selected row's camera, through the dialog's camera
// exchange.
#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "window/window_search.h"
#include "camera/batch_auto_focus.h"

using namespace model;

using namespace camera;

// Hands the batch run its callbacks into the dialog, for the selection, the open mode and reports,
// along with the camera table and an exchange.
void MainDialog::batchAutoFocus() {
  BatchAutoFocusCalls calls;
  // Rows index `m_search.devices` directly, so list and table must keep the same order.
  calls.nextSelectedRow = [this](int start) { return ui_.deviceList->GetNextSelectedItem(start); };
  calls.updateData = [this] { readOpenMode(); };
  // Built afresh from the current state; `searchPlan_` belongs to the search worker.
  const discovery::SearchPlan plan = DialogSearchPlan(state_, services_.conversation);
  calls.exchange = discovery::PlanExchange(plan);
  calls.report = [this](const ConnectionReport& report) { ShowConnectionReport(state_, report); };
  camera::RunBatchAutoFocus(state_.m_search.devices, calls);
}
