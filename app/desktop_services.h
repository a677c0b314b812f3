// What the main dialog asks of the system and the desktop, handed to it
// whole when it is made: the program's own services by default.  A test
// hands in stand-ins (a recorder for message boxes and started programs, a
// scripted search, scripted cameras, another locale or platform version)
// instead of switching a process-wide setting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/message_box.h"
#include "app/startup_checks.h"
#include "camera/camera_exchange.h"
#include "discovery/search_plan.h"
#include "platform/launcher.h"
#include "platform/locale_name.h"
#include "platform/module_path.h"

// Opens one search's sockets on its plan and gives the pass loop its clock,
// waits, sends and receives.
using SearchOpener = std::function<std::unique_ptr<discovery::DiscoveryIo>(const discovery::SearchPlan& plan)>;

struct DesktopServices {
  // The English name of the language of the user's locale (the dialog's and
  // the About box's language test).
  platform::LocaleNameSource localeLanguageName = platform::UserLocaleLanguageName;
  // The sockets layer's start-ups and the platform's age.
  StartupChecks startup;
  // The running program's file: the Readme lies beside it.
  std::function<std::string()> programFile = platform::GetModuleFileName;
  // Starts the browser and the text viewer.
  platform::ProgramStarter startProgram = platform::StartProgram;
  // Shows a message box and returns when it has been dismissed.
  MessageBoxShower showMessageBox = ShowMessageBox;
  // The search's sockets: the real ones (discovery::OpenSearchSockets).
  SearchOpener openSearch = [](const discovery::SearchPlan& plan) -> std::unique_ptr<discovery::DiscoveryIo> {
    return discovery::OpenSearchSockets(plan);
  };
  // How a camera is talked to once an exchange may go ahead.
  camera::CameraConversation conversation = camera::HttpConversation();
};
