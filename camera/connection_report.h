// The report shown when a camera exchange cannot connect, and the names of
// the socket errors it shows.
#pragma once

#include <string>

#include "model/ui_text.h"

namespace camera {

struct SocketErrorName {
  int code;          // the Windows Sockets error code
  const char* name;  // the name the report shows
};

// Every socket error the report names; any other code shows "UNKNOWN".
extern const SocketErrorName SocketErrorNames[18];

// The name of a Windows Sockets error code, "UNKNOWN" when it has none.
const char* SocketErrorNameOf(int winsockCode);

// The Windows Sockets code that a POSIX errno stands for, 0 when none does.
int WinsockCodeFromErrno(int error);

// The name shown for a failed connection whose reason is the errno `error`.
const char* SocketErrorNameFromErrno(int error);

// A connection that could not be made, as data: the name of its error, the
// camera's row (the device index), model and address.  Each front end
// renders it in its own form.
struct ConnectionReport {
  std::string errorName;
  int row = -1;
  std::string model;
  std::string ipAddress;
};

// The report's text: "%s (%s)\n\t%s %03d\n\t%s: %s\n\t%s: %s" from the
// connect error text, the error name, the No. heading and the device index
// plus 1, the Model heading and the model, the IP Address heading and the
// address, in `language`.
std::string ConnectionReportText(model::UiLanguageIndex language, const char* errorName, int deviceIndex,
                                 const char* model, const char* ipAddress);
// The same for a report, as the window's message box shows it.
std::string ConnectionReportText(model::UiLanguageIndex language, const ConnectionReport& report);

}  // namespace camera
