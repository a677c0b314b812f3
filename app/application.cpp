#include "app/application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "app/main_dialog.h"
#include "app/message_box.h"
#include "platform/sockets_layer.h"

using namespace model;

Application theApplication;

bool Application::InitInstance(const DesktopServices& services) {
  if (!platform::SocketsLayerInit(services.startSocketsLayer)) {
    // No title string exists yet: the caption is the program file's name
    // without its extension.
    const QString caption = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    services.showMessageBox(nullptr, {IDP_SOCKETS_INIT_FAILED_TEXT, caption.toStdString(), MessageIcon::Exclamation});
    return false;
  }
  {
    MainDialog dialog(nullptr, services);
    dialog.DoModal();
  }
  return false;
}
