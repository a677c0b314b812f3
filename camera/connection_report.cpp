/*
 * Turns the errno of a failed connection into the name the report shows, and builds the report's
 * text in the user's language. An errno becomes a Windows Sockets code in WinsockCodeFromErrno,
 * and SocketErrorNameOf looks that code up in the table; a code without a row ends as "UNKNOWN".
 * The text joins the headings from UiText with the caller's values, and the overload taking a
 * ConnectionReport hands its fields to the one that formats. No state is kept between calls.
 */
#include "camera/connection_report.h"

#include <cerrno>
#include <cstdio>
#include <vector>

namespace camera {

using namespace model;

// The header declares the same extent of 18, so a new row changes both places. Each nonzero code
// that WinsockCodeFromErrno returns has a row here.
const SocketErrorName SocketErrorNames[18] = {
    {10004, "WSAEINTR"},        {10013, "WSAEACCES"},         {10014, "WSAEFAULT"},    {10035, "WSAEWOULDBLOCK"},
    {10036, "WSAEINPROGRESS"},  {10037, "WSAEALREADY"},       {10038, "WSAENOTSOCK"},  {10047, "WSAEAFNOSUPPORT"},
    {10048, "WSAEADDRINUSE"},   {10049, "WSAEADDRNOTAVAIL"},  {10050, "WSAENETDOWN"},  {10051, "WSAENETUNREACH"},
    {10055, "WSAENOBUFS"},      {10056, "WSAEISCONN"},        {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"},
    {10065, "WSAEHOSTUNREACH"}, {10093, "WSANOTINITIALISED"},
};

const char* SocketErrorNameOf(int winsockCode) {
  for (const SocketErrorName& row : SocketErrorNames)
    if (row.code == winsockCode) return row.name;
  return "UNKNOWN";
}

int WinsockCodeFromErrno(int error) {
  switch (error) {
    case EINTR:
      return 10004;
    case EACCES:
    case EPERM:
      return 10013;  // a firewall rule refuses the connection
    case EFAULT:
      return 10014;
    case EWOULDBLOCK:
      return 10035;  // EAGAIN is the same value on Linux
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case ENOTSOCK:
    case EBADF:
      return 10038;  // no socket to connect on
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENOBUFS:
      return 10055;
    case EISCONN:
      return 10056;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTUNREACH:
      return 10065;
    default:
      // No row has code 0, so the lookup that follows gives "UNKNOWN".
      return 0;
  }
}

const char* SocketErrorNameFromErrno(int error) { return SocketErrorNameOf(WinsockCodeFromErrno(error)); }

std::string ConnectionReportText(UiLanguageIndex language, const char* errorName, int deviceIndex, const char* model,
                                 const char* ipAddress) {
  static constexpr const char* kFormat = "%s (%s)\n\t%s %03d\n\t%s: %s\n\t%s: %s";
  const char* connectError = UiText(TXT_CONNECT_ERROR, language);
  const char* no = UiText(TXT_COL_NO, language);
  const char* modelHeading = UiText(TXT_COL_MODEL, language);
  const char* addressHeading = UiText(TXT_COL_IP_ADDRESS, language);
  // The first call only measures: with a null buffer and size 0, snprintf returns the length
  // without the terminator. Both calls must get the same arguments, or the buffer no longer fits.
  // Device index 0 prints as "001".
  const int length = std::snprintf(nullptr, 0, kFormat, connectError, errorName, no, deviceIndex + 1, modelHeading,
                                   model, addressHeading, ipAddress);
  if (length <= 0) return {};
  // The extra byte holds the terminator that snprintf writes; the returned string leaves it out.
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kFormat, connectError, errorName, no, deviceIndex + 1, modelHeading, model,
                addressHeading, ipAddress);
  return std::string(text.data(), static_cast<size_t>(length));
}

std::string ConnectionReportText(UiLanguageIndex language, const ConnectionReport& report) {
  return ConnectionReportText(language, report.errorName.c_str(), report.row, report.model.c_str(),
                              report.ipAddress.c_str());
}

}  // namespace camera
