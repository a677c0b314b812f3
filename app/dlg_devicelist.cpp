#include "app/tk_g6_ip_search_dlg.h"

void CTk_g6_ip_searchDlg::OnColumnclickDeviceList(int) {}
void CTk_g6_ip_searchDlg::SortByModel() {}
void CTk_g6_ip_searchDlg::SortByAddress() {}
void CTk_g6_ip_searchDlg::SortByMask() {}
void CTk_g6_ip_searchDlg::SortByVersion() {}
void CTk_g6_ip_searchDlg::RewriteDeviceRows() {}
void CTk_g6_ip_searchDlg::OnKeydownDeviceList(int) {}
void CTk_g6_ip_searchDlg::OnDblclkDeviceList() {}
void CTk_g6_ip_searchDlg::OnPopupIeOpen() {}
void CTk_g6_ip_searchDlg::OnRclickDeviceList() {}
