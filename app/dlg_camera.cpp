// Batch auto focus: every selected row's camera, through the dialog's camera
// exchange.
#include "app/device_list_view.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "camera/batch_auto_focus.h"

using namespace model;

using namespace camera;

void CTk_g6_ip_searchDlg::OnBatchAutoFocus() {
  BatchAutoFocusCalls calls;
  calls.nextSelectedRow = [this](int start) { return m_deviceList.GetNextSelectedItem(start); };
  calls.updateData = [this] { UpdateData(true); };
  calls.exchange = cameraExchange_;
  camera::RunBatchAutoFocus(m_state, calls);
}
