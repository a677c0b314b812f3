/*
 * Checks the text shown for a failed connection and two ways to a socket error's name: by Winsock
 * code and by Linux errno. Each test walks its own table of literal inputs and expected strings,
 * so the tests share no state and can run in any order. The report takes the error name as a ready
 * string, so its cases never pass through the lookups. Both lookups answer "UNKNOWN" for a value
 * without a row.
 */
#include "camera/connection_report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace model;

using namespace camera;

namespace {

TEST(ConnectionReportText, FirstAndLastEntryInBothLanguages) {
  const struct {
    UiLanguageIndex language;
    const char* errorName;
    int deviceIndex;
    const char* model;
    const char* ipAddress;
    const char* text;
  } cases[] = {
      {kEnglish, "WSAECONNREFUSED", 0, "TK-S10", "192.168.0.10",
       "Connect Error (WSAECONNREFUSED)\n\tNo. 001\n\tModel: TK-S10\n\tIP Address: 192.168.0.10"},
      {kEnglish, "WSAETIMEDOUT", 254, "TK-R353N", "10.0.0.254",
       "Connect Error (WSAETIMEDOUT)\n\tNo. 255\n\tModel: TK-R353N\n\tIP Address: 10.0.0.254"},
      {kJapanese, "WSAECONNREFUSED", 0, "TK-S10", "192.168.0.10",
       "接続できませんでした。 (WSAECONNREFUSED)\n\tNo. 001\n\t機種名: TK-S10\n\tIPアドレス: 192.168.0.10"},
      {kJapanese, "UNKNOWN", 254, "TK-P97", "172.16.255.255",
       "接続できませんでした。 (UNKNOWN)\n\tNo. 255\n\t機種名: TK-P97\n\tIPアドレス: 172.16.255.255"},
      // The report shows what the table holds, a cut 31-character model and
      // an empty address included.
      {kEnglish, "WSAEADDRNOTAVAIL", 2, "TK-ABCDEFGHIJKLMNOPQRSTUVWXYZ01", "",
       "Connect Error (WSAEADDRNOTAVAIL)\n\tNo. 003\n\tModel: TK-ABCDEFGHIJKLMNOPQRSTUVWXYZ01\n\tIP Address: "},
  };
  // A zero-based device index becomes a one-based number padded to three digits: 0 gives 001 and
  // 254 gives 255.
  for (const auto& c : cases)
    EXPECT_EQ(ConnectionReportText(c.language, c.errorName, c.deviceIndex, c.model, c.ipAddress), c.text);
}

TEST(SocketErrorNames, EveryRowAndUnknown) {
  const struct {
    int code;
    const char* name;
  } rows[] = {
      {10004, "WSAEINTR"},        {10013, "WSAEACCES"},         {10014, "WSAEFAULT"},    {10035, "WSAEWOULDBLOCK"},
      {10036, "WSAEINPROGRESS"},  {10037, "WSAEALREADY"},       {10038, "WSAENOTSOCK"},  {10047, "WSAEAFNOSUPPORT"},
      {10048, "WSAEADDRINUSE"},   {10049, "WSAEADDRNOTAVAIL"},  {10050, "WSAENETDOWN"},  {10051, "WSAENETUNREACH"},
      {10055, "WSAENOBUFS"},      {10056, "WSAEISCONN"},        {10060, "WSAETIMEDOUT"}, {10061, "WSAECONNREFUSED"},
      {10065, "WSAEHOSTUNREACH"}, {10093, "WSANOTINITIALISED"},
  };
  // The codes above are distinct, so with equal counts a row added to the table stops the build
  // until it is listed here too.
  static_assert(sizeof rows / sizeof rows[0] == sizeof SocketErrorNames / sizeof SocketErrorNames[0]);
  for (const auto& row : rows) EXPECT_STREQ(SocketErrorNameOf(row.code), row.name) << row.code;
  // Neighbours of listed codes must not be taken for them: 10092 and 10094 lie on either side of
  // 10093. The last value, 111, is ECONNREFUSED on Linux, so a raw errno finds no row here and
  // needs the errno lookup.
  for (int code : {0, -1, 10000, 10024, 10053, 10054, 10064, 10092, 10094, 111})
    EXPECT_STREQ(SocketErrorNameOf(code), "UNKNOWN") << code;
}

// Two errno values may share one name: EPERM joins EACCES, and EBADF joins ENOTSOCK. EAGAIN and
// EWOULDBLOCK are the same number on Linux, so one switch cannot hold a case label for both.
TEST(SocketErrorNames, LinuxErrnoMeansTheWinsockName) {
  const struct {
    int error;
    const char* name;
  } cases[] = {
      {ECONNREFUSED, "WSAECONNREFUSED"},
      {ETIMEDOUT, "WSAETIMEDOUT"},
      {EHOSTUNREACH, "WSAEHOSTUNREACH"},
      {ENETUNREACH, "WSAENETUNREACH"},
      {EINTR, "WSAEINTR"},
      {EACCES, "WSAEACCES"},
      {EPERM, "WSAEACCES"},
      {EFAULT, "WSAEFAULT"},
      {EWOULDBLOCK, "WSAEWOULDBLOCK"},
      {EAGAIN, "WSAEWOULDBLOCK"},
      {EINPROGRESS, "WSAEINPROGRESS"},
      {EALREADY, "WSAEALREADY"},
      {ENOTSOCK, "WSAENOTSOCK"},
      {EBADF, "WSAENOTSOCK"},
      {EAFNOSUPPORT, "WSAEAFNOSUPPORT"},
      {EADDRINUSE, "WSAEADDRINUSE"},
      {EADDRNOTAVAIL, "WSAEADDRNOTAVAIL"},
      {ENETDOWN, "WSAENETDOWN"},
      {ENOBUFS, "WSAENOBUFS"},
      {EISCONN, "WSAEISCONN"},
      // Conditions without a row.
      {0, "UNKNOWN"},
      {ECONNRESET, "UNKNOWN"},
      {EMFILE, "UNKNOWN"},
      {EHOSTDOWN, "UNKNOWN"},
      {ENOMEM, "UNKNOWN"},
      {EINVAL, "UNKNOWN"},
  };
  for (const auto& c : cases) EXPECT_STREQ(SocketErrorNameFromErrno(c.error), c.name) << c.error;
}

}  // namespace
