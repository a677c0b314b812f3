#include "app/tk_g6_ip_search_dlg.h"

void CTk_g6_ip_searchDlg::QueryCamera(int, const char*, char*, size_t) {}
bool CTk_g6_ip_searchDlg::QueryFirmwareVersion(int) { return false; }
void CTk_g6_ip_searchDlg::OnBatchAutoFocus() {}
