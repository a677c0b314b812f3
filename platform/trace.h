// Debug trace lines.  They go to the Qt logging category "norva.trace",
// which is off unless QT_LOGGING_RULES="norva.trace.debug=true" switches it on.
#pragma once

namespace platform {

// printf-style; the format ends in a line feed, which the trace drops.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool TraceEnabled();

}  // namespace platform
