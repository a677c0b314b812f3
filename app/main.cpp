#include <QApplication>

#include "app/tk_g6_ip_search_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("norva-search");
  theApp.InitInstance();
  return 0;
}
