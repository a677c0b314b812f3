#include "app/tk_g6_ip_search_app.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/message_box.h"
#include "app/tk_g6_ip_search_dlg.h"
#include "platform/sockets_layer.h"

using namespace model;

CTk_g6_ip_searchApp theApp;

bool CTk_g6_ip_searchApp::InitInstance() {
  if (!platform::SocketsLayerInit()) {
    // No title string exists yet: the caption is the program file's name
    // without its extension.
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    ShowMessageBox(nullptr, IDP_SOCKETS_INIT_FAILED_TEXT, caption.toStdString(), MessageIcon::Exclamation);
    return false;
  }
  {
    CTk_g6_ip_searchDlg dialog;
    dialog.DoModal();
  }
  return false;
}
