#include "app/application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/message_box.h"
#include "app/main_dialog.h"
#include "platform/sockets_layer.h"

using namespace model;

Application theApplication;

bool Application::InitInstance() {
  if (!platform::SocketsLayerInit()) {
    // No title string exists yet: the caption is the program file's name
    // without its extension.
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    ShowMessageBox(nullptr, IDP_SOCKETS_INIT_FAILED_TEXT, caption.toStdString(), MessageIcon::Exclamation);
    return false;
  }
  {
    MainDialog dialog;
    dialog.DoModal();
  }
  return false;
}
