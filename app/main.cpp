#include <QApplication>

#include <cstdio>

#include "app/tk_g6_ip_search_app.h"
#include "platform/port80.h"

int main(int argc, char** argv) {
  // No privilege: the helper binds port 80.  A copy given one by hand drops
  // it before Qt reads anything of the user's.
  if (platform::DropStartPrivileges()) std::fputs(platform::DroppedPrivilegesLine("norva-search").c_str(), stderr);
  QApplication application(argc, argv);
  QApplication::setApplicationName("norva-search");
  // The desktop entry's name, so that the desktop ties the window to the
  // entry and its icon.
  QGuiApplication::setDesktopFileName(NORVA_APP_ID);
  theApp.InitInstance();
  return 0;
}
