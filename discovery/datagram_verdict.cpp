/*
 * Puts a name to what happened to a datagram and a text to that name. ReplyTextVerdict checks the
 * size, then the probe, then the reply grammar, and never touches the device table. Its Stored
 * therefore means only that the text is valid; duplicates and a full list are for StoreReply to
 * find.
 */
#include "discovery/datagram_verdict.h"

#include <cstring>
#include <string_view>

#include "discovery/discovery_reply.h"

namespace discovery {

using namespace model;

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
  // Reached for kCount or a value outside the enum, so the caller never gets a null pointer.
  return "?";
}

DatagramVerdict ReplyTextVerdict(const char* datagram, std::size_t length) {
  if (length == 0) return DatagramVerdict::Empty;
  if (length > kMaxReplyBytes) return DatagramVerdict::TooLong;
  // The search stops at length, so a datagram without a NUL is read whole and never past its end.
  const std::size_t textLength = strnlen(datagram, length);
  // Tested before the grammar, which would call the probe Malformed for want of an "&".
  if (std::string_view(datagram, textLength) == std::string_view(kDiscoveryProbe, kDiscoveryProbeLength))
    return DatagramVerdict::Probe;
  // ReadDiscoveryReply needs a zeroed entry to write to; its content is thrown away.
  DeviceEntry scratch{};
  switch (ReadDiscoveryReply(datagram, textLength, scratch)) {
    case ReplyReading::Accepted:
      return DatagramVerdict::Stored;
    case ReplyReading::BadAddress:
      return DatagramVerdict::BadAddress;
    case ReplyReading::BadPrefix:
      return DatagramVerdict::BadPrefix;
    case ReplyReading::Malformed:
      break;
  }
  return DatagramVerdict::Malformed;
}

}  // namespace discovery
