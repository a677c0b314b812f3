// What became of one received datagram, and why a reply text is refused.
#pragma once

#include <cstddef>

namespace discovery {

enum class DatagramVerdict : int {
  Stored,          // a new camera in the list
  Duplicate,       // a valid reply for an address the list already holds
  TooLong,         // over 1024 bytes: dropped unread
  Empty,           // no byte at all
  Probe,           // a probe (this search's own broadcast, or another's), no reply
  Malformed,       // not system.id=MODEL(ADDRESS/PREFIX)...&200 OK CR LF
  BadAddress,      // an address field of 16 bytes or more
  BadPrefix,       // a prefix length outside 0 to 32
  TableFull,       // met a full list of 255 cameras
  CrowdedOut,      // met a full list that holds replies naming other addresses
  OtherInterface,  // came in by an interface that is not searched
  kCount
};
constexpr int kVerdictCount = static_cast<int>(DatagramVerdict::kCount);

// A short English description, for the explanation of a search.
const char* VerdictDescription(DatagramVerdict verdict);

// Reads a datagram (`length` bytes; its text ends at its first NUL) by the
// reply grammar (ReadDiscoveryReply) and names the first step that refuses
// it: Malformed, BadAddress or BadPrefix (Probe for the probe itself);
// TooLong over 1024 bytes, Empty for no byte; Stored when the grammar
// accepts it.  Whether a camera enters the list is decided by StoreReply;
// this names the reason.
DatagramVerdict ReplyTextVerdict(const char* datagram, std::size_t length);

}  // namespace discovery
