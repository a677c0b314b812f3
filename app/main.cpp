#include <QApplication>

#include "app/tk_g6_ip_search_app.h"
#include "platform/bind_privilege.h"
#include "platform/secure_start.h"

int main(int argc, char** argv) {
  // With a file capability (or set-user-ID) nothing from the user's
  // environment or command line may load code into the process: this runs
  // before Qt reads either.
  int qtArgc = platform::PrepareSecureStart(argc, platform::IsSecureExecution());
  // The port-80 capability stays out of the effective set but for the binds
  // of the search's sockets; threads made from here on inherit that.
  platform::DropEffectiveCapabilities();
  QApplication application(qtArgc, argv);
  QApplication::setApplicationName("norva-search");
  // The desktop entry's name, so that the desktop ties the window to the
  // entry and its icon.
  QGuiApplication::setDesktopFileName(NORVA_APP_ID);
  theApp.InitInstance();
  return 0;
}
