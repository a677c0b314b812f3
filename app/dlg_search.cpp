#include "app/tk_g6_ip_search_dlg.h"

void CTk_g6_ip_searchDlg::OnBnClickedSearch() {}
void CTk_g6_ip_searchDlg::OnBnClickedCancelSearch() { m_search.cancelRequested = 1; }
void CTk_g6_ip_searchDlg::RefreshDeviceList(bool) {}
int CTk_g6_ip_searchDlg::RunSearch() { return 1; }
unsigned CTk_g6_ip_searchDlg::SearchThreadProc(CTk_g6_ip_searchDlg* d) { return d->RunSearch(); }
void CTk_g6_ip_searchDlg::EnumerateNics() {}
void CTk_g6_ip_searchDlg::SendProbeBurst() {}
