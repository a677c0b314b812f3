// Camera conversations scripted by address (camera/camera_exchange.h
// CameraConversation), for the version queries of a scripted search.  The
// program's own exchange runs them behind its own checks (nothing once the
// program is closing, nothing for an entry whose address did not answer
// itself, the password read afresh), and reports a refused connection as it
// reports any.  No connection is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/camera_exchange.h"

namespace test_support {

class ScriptedCameras {
 public:
  ScriptedCameras();

  // Every parameter asked of the camera at `address` gets `value`.
  void Answers(const std::string& address, const std::string& value);
  // Its connection is refused: the connection report (WSAECONNREFUSED).
  void Refuses(const std::string& address);
  // Accepts and never answers: the exchange ends when the program closes,
  // with no value and no report, as a silent camera's does.
  void HangsUntilClosing(const std::string& address);
  // Its connection attempt fails just as the program begins to close: the
  // report comes after the closing has begun.
  void RefusesOnceClosing(const std::string& address);
  // A camera not named here answers nothing, at once.

  // The conversation to give the dialog.  Copies share one script; it may be
  // read from any thread.
  camera::CameraConversation Conversation() const;

  // "ADDRESS PARAMETER" of every exchange begun, in order.
  std::vector<std::string> Asked() const;
  // True while an exchange with `address` is in flight.
  bool InFlight(const std::string& address) const;
  // The passwords the exchanges read, in order.
  std::vector<std::string> PasswordsRead() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace test_support
