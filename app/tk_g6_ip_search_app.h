// The application object: starts the sockets layer and runs the main dialog.
#pragma once

class CTk_g6_ip_searchApp {
 public:
  // Returns false in every case: the program ends after it.
  bool InitInstance();
};

extern CTk_g6_ip_searchApp theApp;
