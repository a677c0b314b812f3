#include "app/startup_checks.h"

#include "model/ui_text.h"

bool ProgramMayStart(const StartupChecks& checks, const MessageBoxShower& showBox, const std::string& programName) {
  if (checks.programStart()) return true;
  // No title text exists yet: the caption is the program file's name.
  showBox(nullptr, {model::IDP_SOCKETS_INIT_FAILED_TEXT, programName, MessageIcon::Exclamation});
  return false;
}
