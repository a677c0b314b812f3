/*
 * Plays cameras from a table keyed by address. Conversation returns a callable that notes the
 * request, copies the camera's script, acts it out and then removes its in-flight mark. The shared
 * state is touched under one mutex, which is released while an exchange waits, so a test can watch
 * or change the script from another thread meanwhile.
 */
#include "support/scripted_cameras.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "camera/camera_exchange.h"

using namespace model;

using namespace camera;

namespace test_support {

namespace {

// Only Answers writes a value. Both refusing kinds return an error name, and HangsUntilClosing
// returns null like an exchange that gave nothing.
enum class Behaviour { Answers, Refuses, HangsUntilClosing, RefusesOnceClosing };

struct Camera {
  Behaviour behaviour;
  std::string value;
};

constexpr auto kLongestHang = std::chrono::seconds(10);

// Until the program closes; a guard ends the wait after a while, so that a
// fault cannot hang a test run.
void WaitForClosing(const platform::StopToken* stop) {
  const auto until = std::chrono::steady_clock::now() + kLongestHang;
  // A null token never counts as closing, so the wait then runs for the full ten seconds.
  while (!(stop && stop->Closing()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// inFlight holds one entry for each running exchange, so an address can stand in it twice and
// stays in flight until the last of them ends.
struct ScriptedCameras::Shared {
  mutable std::mutex mutex;
  std::map<std::string, Camera> cameras;
  std::vector<std::string> asked;
  std::vector<std::string> inFlight;
  std::vector<std::string> passwords;
};

ScriptedCameras::ScriptedCameras() : shared_(std::make_shared<Shared>()) {}

void ScriptedCameras::Answers(const std::string& address, const std::string& value) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  // Replaces what was scripted for the address before; an exchange that has already looked it up
  // goes on with its own copy.
  shared_->cameras[address] = {Behaviour::Answers, value};
}

void ScriptedCameras::Refuses(const std::string& address) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->cameras[address] = {Behaviour::Refuses, {}};
}

void ScriptedCameras::HangsUntilClosing(const std::string& address) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->cameras[address] = {Behaviour::HangsUntilClosing, {}};
}

void ScriptedCameras::RefusesOnceClosing(const std::string& address) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  shared_->cameras[address] = {Behaviour::RefusesOnceClosing, {}};
}

CameraConversation ScriptedCameras::Conversation() const {
  // Captures the shared state and not this, so the callable still works after the ScriptedCameras
  // object is gone.
  return [shared = shared_](const CameraTarget& target, const platform::StopToken* stop, std::string& password,
                            const char* parameter, char* value, size_t valueCapacity) -> const char* {
    Camera camera{Behaviour::Answers, {}};
    bool known = false;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->asked.push_back(target.ipAddress + " " + parameter);
      shared->passwords.push_back(password);
      if (const auto found = shared->cameras.find(target.ipAddress); found != shared->cameras.end()) {
        // Copied because the behaviour is acted out after the lock is released; holding the lock
        // through a hang would block InFlight and the other readers.
        camera = found->second;
        known = true;
      }
      shared->inFlight.push_back(target.ipAddress);
    }
    const char* failure = nullptr;
    if (known) {
      switch (camera.behaviour) {
        case Behaviour::Answers: {
          if (valueCapacity == 0) break;
          // One byte is kept for the zero: a capacity of 4 turns "1.10" into "1.1". A capacity of
          // 0 has left above, since 0 - 1 would wrap to a huge size.
          const size_t length = std::min(camera.value.size(), valueCapacity - 1);
          std::memcpy(value, camera.value.data(), length);
          value[length] = '\0';
          break;
        }
        case Behaviour::Refuses:
          failure = "WSAECONNREFUSED";
          break;
        case Behaviour::HangsUntilClosing:
          WaitForClosing(stop);
          break;
        case Behaviour::RefusesOnceClosing:
          WaitForClosing(stop);
          failure = "WSAECONNREFUSED";
          break;
      }
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    // Removes a single entry, so a parallel exchange with the same address keeps its mark. The
    // entry pushed above is still there, so find cannot return end(), which erase does not accept.
    shared->inFlight.erase(std::find(shared->inFlight.begin(), shared->inFlight.end(), target.ipAddress));
    return failure;
  };
}

std::vector<std::string> ScriptedCameras::Asked() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->asked;
}

bool ScriptedCameras::InFlight(const std::string& address) const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return std::find(shared_->inFlight.begin(), shared_->inFlight.end(), address) != shared_->inFlight.end();
}

std::vector<std::string> ScriptedCameras::PasswordsRead() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->passwords;
}

}  // namespace test_support
