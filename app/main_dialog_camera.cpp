// Batch auto focus: every selected row's camera, through the dialog's camera
// exchange.
#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/window_search.h"
#include "camera/batch_auto_focus.h"

using namespace model;

using namespace camera;

void MainDialog::OnBatchAutoFocus() {
  BatchAutoFocusCalls calls;
  calls.nextSelectedRow = [this](int start) { return m_deviceList.GetNextSelectedItem(start); };
  calls.updateData = [this] { UpdateData(true); };
  const discovery::SearchPlan plan = DialogSearchPlan(m_state, services_.conversation);
  calls.exchange = discovery::PlanExchange(plan);
  calls.report = [this](const ConnectionReport& report) { ShowConnectionReport(m_state, report); };
  camera::RunBatchAutoFocus(m_state.m_search.devices, calls);
}
