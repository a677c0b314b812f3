/*
 * Formats printf-style messages into a fixed 512-byte buffer and passes them to a Qt logging
 * category, returning before any formatting while that category's debug level is off.
 */
#include "platform/trace.h"

#include <QLoggingCategory>
#include <cstdarg>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcNorvaTrace, "norva.trace", QtWarningMsg)

namespace platform {

bool TraceEnabled() { return lcNorvaTrace().isDebugEnabled(); }

void Trace(const char* format, ...) {
  if (!TraceEnabled()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  // A longer message is cut to 511 characters and loses its line feed with the rest.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  qCDebug(lcNorvaTrace, "%s", line);
}

}  // namespace platform
