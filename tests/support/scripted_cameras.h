// Camera exchanges scripted by address (camera/firmware_version.h
// CameraExchange), for the version queries of a scripted search.  Each
// exchange goes through the dialog's own exchange context as the real one
// does: nothing once the program is closing, nothing for an entry whose
// address did not answer itself, the password read afresh, a failed
// connection reported through the window door.  No connection is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "camera/firmware_version.h"

namespace test_support {

using namespace camera;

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

  // The exchange to give the dialog (SetCameraExchangeForTests).  Copies
  // share one script; it may be read from any thread.
  CameraExchange Exchange() const;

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
