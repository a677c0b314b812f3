#include "platform/clock.h"

#include <time.h>

namespace platform {

int MillisecondsWithinMinute() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int>((now.tv_sec % 60) * 1000 + now.tv_nsec / 1000000);
}

void SleepMilliseconds(int ms) {
  timespec delay{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

}  // namespace platform
