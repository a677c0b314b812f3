// A one-way signal that a thread blocked in poll() can wait on beside its
// own descriptor: once raised, its descriptor stays readable for good.
#pragma once

namespace platform {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  // Makes the descriptor readable; safe from any thread, any number of times.
  void Raise();
  // The descriptor to poll for POLLIN; -1 when none could be created (then
  // nothing can be woken, and waits end only by their own time-outs).
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

}  // namespace platform
