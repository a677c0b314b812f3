// About box and Readme: built by their own change; placeholders keep the
// window menu's commands wired meanwhile.
#include "app/tk_g6_ip_search_dlg.h"

void CTk_g6_ip_searchDlg::RunAboutBox() {}
void CTk_g6_ip_searchDlg::OpenReadme() {}
