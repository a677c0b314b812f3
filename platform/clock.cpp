#include "platform/clock.h"

#include <time.h>

namespace platform {

int MillisecondsWithinMinute() {
  timespec now{};
  // A monotonic clock: setting the system time during a search neither
  // ends it early nor holds it up.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec % 60) * 1000 + now.tv_nsec / 1000000);
}

}  // namespace platform
