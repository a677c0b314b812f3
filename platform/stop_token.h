// How a search is stopped from outside it, in two steps.  A cancel (the
// Cancel button, a first Ctrl+C) ends the discovery after its pass and starts
// no further camera request, while the ones under way end by their own
// deadlines.  A close (the window ending, a second signal) also abandons the
// requests under way at once: its wake signal ends their waits.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/wake_signal.h"

namespace platform {

class StopToken {
 public:
  // The user's cancel: set by one thread, read by the worker.
  void RequestCancel() { cancelRequested_ = 1; }
  // Cleared before a search may be cancelled, never by the search itself:
  // that would lose a cancel that came first.
  void ClearCancel() { cancelRequested_ = 0; }
  bool CancelRequested() const { return cancelRequested_.load() != 0; }

  // The close: for good, and every wait on closingFd() ends.
  void BeginClosing() {
    closing_ = true;
    closingSignal_.Raise();
  }
  bool Closing() const { return closing_.load(); }
  // Readable once the close has begun (-1: no descriptor could be made).
  int closingFd() const { return closingSignal_.fd(); }

  // Either of the two: the discovery's pass loop ends on it.
  bool Stopped() const { return CancelRequested() || Closing(); }

 private:
  std::atomic<std::int32_t> cancelRequested_{0};
  std::atomic<bool> closing_{false};
  WakeSignal closingSignal_;
};

}  // namespace platform
