#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {

int MillisecondsWithinMinute() {
  timespec now{};
  // A monotonic clock: setting the system time during a search neither
  // ends it early nor holds it up.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec % 60) * 1000 + now.tv_nsec / 1000000);
}

void SleepMilliseconds(int ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
