// The application object: starts the sockets layer and runs the main dialog.
#pragma once

class Application {
 public:
  // Returns false in every case: the program ends after it.
  bool InitInstance();
};

extern Application theApplication;
