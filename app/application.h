// The application object: starts the sockets layer and runs the main dialog.
#pragma once

#include "app/desktop_services.h"

class Application {
 public:
  // Returns false in every case: the program ends after it.  `services` go
  // to the main dialog.
  bool InitInstance(const DesktopServices& services = {});
};

extern Application theApplication;
