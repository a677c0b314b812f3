// The search's clock: milliseconds within the current minute of a monotonic
// clock.
#pragma once

#include <functional>

namespace platform {

// seconds * 1000 + milliseconds of the monotonic clock, within its current
// minute: 0 to 59999.
int MillisecondsWithinMinute();

// Milliseconds from reading a to a later reading b, across a minute boundary.
inline int ElapsedWithinMinute(int a, int b) { return b >= a ? b - a : b - a + 60000; }

}  // namespace platform
