/*
 * Explains a datagram from its text alone and puts each verdict into words. The text is judged by
 * a chain of checks in which the first failure decides, so their order determines the reason
 * reported. Nothing here touches the camera table: Stored from the parser means only that the text
 * is well formed, and duplicates or a full list are for the caller to find.
 */
#include "discover/reply_verdict.h"

#include <cstring>
#include <string_view>

#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace discover {

// The switch has no default, so a compiler that warns about unhandled enumerators points out a new
// verdict without a text. The kCount marker and values outside the enum give "?".
const char* VerdictDescription(DatagramVerdict verdict) {
  switch (verdict) {
    case DatagramVerdict::Stored:
      return "new cameras listed";
    case DatagramVerdict::Duplicate:
      return "duplicate (an address already listed)";
    case DatagramVerdict::TooLong:
      return "rejected, too long (over 1024 bytes)";
    case DatagramVerdict::Empty:
      return "rejected, empty";
    case DatagramVerdict::Probe:
      return "not a reply: a probe (a search's own broadcast comes back to it)";
    case DatagramVerdict::Malformed:
      return "rejected, malformed (not system.id=MODEL(ADDRESS/PREFIX)&200 OK CR LF)";
    case DatagramVerdict::BadAddress:
      return "rejected, bad address field (16 bytes or more)";
    case DatagramVerdict::BadPrefix:
      return "rejected, bad prefix length (not 0 to 32)";
    case DatagramVerdict::TableFull:
      return "dropped, the list was full (255 cameras)";
    case DatagramVerdict::CrowdedOut:
      return "dropped, the list was full of replies naming other addresses (a reply naming its own sender takes "
             "the place of one)";
    case DatagramVerdict::OtherInterface:
      return "ignored, came in by an interface not searched";
    case DatagramVerdict::kCount:
      break;
  }
  return "?";
}

DatagramVerdict ReplyTextVerdict(const char* datagram, std::size_t length) {
  using std::string_view;
  if (length == 0) return DatagramVerdict::Empty;
  if (length > kMaxReplyBytes) return DatagramVerdict::TooLong;
  // The text stops at the first NUL, so bytes after it are ignored. A datagram that starts with a
  // NUL has a length but no text, and is not reported as Empty.
  const string_view text(datagram, strnlen(datagram, length));

  if (text == std::string_view(kDiscoveryProbe, kDiscoveryProbeLength)) return DatagramVerdict::Probe;

  // The status: the first "&", then exactly "200 OK\r\n".
  const size_t amp = text.find('&');
  // The match runs to the end of the text, so a missing CR or extra bytes after the LF make it
  // Malformed. So does an "&" inside the model, because the first one is taken.
  if (amp == string_view::npos || text.substr(amp + 1) != "200 OK\r\n") return DatagramVerdict::Malformed;
  const string_view body = text.substr(0, amp);
  constexpr string_view kKeyword = "system.id=";
  if (body.substr(0, kKeyword.size()) != kKeyword) return DatagramVerdict::Malformed;

  // The last "(" after the keyword, the last "/" after it, the first ")"
  // after that.
  const size_t open = body.rfind('(');
  if (open == string_view::npos || open < kKeyword.size()) return DatagramVerdict::Malformed;
  const size_t slash = body.rfind('/');
  if (slash == string_view::npos || slash < open) return DatagramVerdict::Malformed;
  // Fifteen characters fit the longest dotted address, 255.255.255.255. The check above put the
  // slash after the "(", so this unsigned subtraction cannot wrap.
  if (slash - (open + 1) >= 16) return DatagramVerdict::BadAddress;
  const size_t close = body.find(')', slash + 1);
  if (close == string_view::npos) return DatagramVerdict::Malformed;
  const int prefix = ReadDecimalPrefix(body.data() + slash + 1, close - (slash + 1));
  if (prefix < 0 || prefix > 32) return DatagramVerdict::BadPrefix;
  return DatagramVerdict::Stored;
}

}  // namespace discover
