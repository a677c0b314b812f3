// The checks the window's start-up answers to: the sockets layer, started
// when the program starts and again when the window is set up, and the age
// of the platform, which picks the password edit's masking character.
// POSIX sockets need no start-up and Linux counts as a current platform, so
// the program's own checks always pass; a test hands in failing ones to see
// how the program answers them.
#pragma once

#include <functional>
#include <string>

#include "app/message_box.h"

struct StartupChecks {
  enum class Sockets { Ready, NotStarted, WrongVersion };
  // At program start: false ends the program with a message, no window.
  std::function<bool()> programStart = [] { return true; };
  // When the window is set up: anything but Ready leaves the window as its
  // template made it, after a message.
  std::function<Sockets()> windowStart = [] { return Sockets::Ready; };
  // False for an older platform: the password is masked with "*" in English.
  std::function<bool()> currentPlatform = [] { return true; };
};

// The program's start: true when the window may be made.  Otherwise the
// reason is shown in a box whose caption is `programName`, and the program
// ends without a window.
bool ProgramMayStart(const StartupChecks& checks, const MessageBoxShower& showBox, const std::string& programName);
