// The search's clock: UTC milliseconds within the current minute.
#pragma once

#include <functional>

namespace platform {

// seconds * 1000 + milliseconds of the current UTC time: 0 to 59999.
int MillisecondsWithinMinute();

// Milliseconds from reading a to a later reading b, across a minute boundary.
inline int ElapsedWithinMinute(int a, int b) { return b >= a ? b - a : b - a + 60000; }

void SleepMilliseconds(int ms);

}  // namespace platform
