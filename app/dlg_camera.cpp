#include "app/tk_g6_ip_search_dlg.h"
#include "camera/batch_auto_focus.h"
#include "camera/camera_exchange.h"
#include "camera/firmware_version.h"
#include "app/device_list_view.h"

void CTk_g6_ip_searchDlg::QueryCamera(int deviceIndex, const char* parameter, char* value, size_t valueCapacity) {
  ::QueryCamera(*this, deviceIndex, parameter, value, valueCapacity);
}

bool CTk_g6_ip_searchDlg::QueryFirmwareVersion(int deviceIndex) {
  return ::QueryFirmwareVersion(*this, deviceIndex, [this](MainDialogState&, int index, const char* parameter,
                                                           char* value, size_t capacity) {
    QueryCamera(index, parameter, value, capacity);
  });
}

void CTk_g6_ip_searchDlg::OnBatchAutoFocus() {
  BatchAutoFocusCalls calls;
  calls.nextSelectedRow = [this](int start) { return m_deviceList.GetNextSelectedItem(start); };
  calls.updateData = [this] { UpdateData(true); };
  calls.exchange = [this](MainDialogState&, int index, const char* parameter, char* value, size_t capacity) {
    QueryCamera(index, parameter, value, capacity);
  };
  RunBatchAutoFocus(*this, calls);
}
