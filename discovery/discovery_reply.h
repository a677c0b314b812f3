// The discovery datagrams: the probe and where it goes, the reading of a
// camera's reply and the placing of a received reply in the device table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/device_table.h"

namespace discovery {

// The probe: these 11 bytes, sent without a terminating NUL.
constexpr char kDiscoveryProbe[] = "system.id\r\n";
constexpr std::size_t kDiscoveryProbeLength = sizeof kDiscoveryProbe - 1;

// Every probe goes to UDP port 80: by limited broadcast from the broadcast
// socket, and to the probed multicast group from each interface socket.  The
// interface sockets are bound to port 80 of their interface's address and
// join the reply group (not the probed one) on that interface.
constexpr std::uint16_t kDiscoveryPort = 80;
constexpr char kBroadcastAddress[] = "255.255.255.255";
constexpr char kProbeGroupAddress[] = "239.0.255.255";
constexpr char kReplyGroupAddress[] = "239.0.255.254";
constexpr int kMulticastTtl = 32;

// A reply is one datagram of 1 to 1024 bytes.
constexpr std::size_t kMaxReplyBytes = 1024;

// Reads one reply text (the datagram's bytes up to its first NUL, `length`
// bytes; `text` need not be NUL-terminated) into `entry`, which the caller
// has zeroed.  True when the reply is accepted: then `model`, `ipAddress` and
// `prefixLength` hold its values.  False when it is refused: then the entry's
// content means nothing.  No other field is touched.
bool ParseDiscoveryReply(const char* text, std::size_t length, model::DeviceEntry& entry);

// The same reading, naming the first step of the grammar that refuses the
// text: the address field of 16 bytes or more, the prefix outside 0 to 32,
// or any other departure from system.id=MODEL(ADDRESS/PREFIX)...&200 OK CR LF.
enum class ReplyReading { Accepted, Malformed, BadAddress, BadPrefix };
ReplyReading ReadDiscoveryReply(const char* text, std::size_t length, model::DeviceEntry& entry);

// Reads a decimal number the way the C library's strtol reads base 10 in the
// "C" locale (leading white space, an optional sign, digits up to the first
// other byte; no digits give 0), with the value held to the range of a
// 32-bit signed integer.  Reads at most `length` bytes and needs no NUL.
std::int32_t ReadDecimalPrefix(const char* text, std::size_t length);

enum class StoreResult { Stored, Rejected, Duplicate, TableFull, Dropped };

// Places one received datagram (`length` bytes, the byte count of the
// receive; the text ends at its first NUL, or at `length` without one) in the
// lowest free entry of `table`, with `senderAddress` (the datagram's source
// address, network byte order; 0 when unknown), `senderReach` (how the
// sender may be reached) and `arrivalIfIndex` (the interface it came in by,
// 0 when unknown) kept beside it.  Rejected when the text is no valid reply;
// Duplicate when the table already holds the reply's address text (the first
// reply for an address wins); Stored otherwise, with the entry's index in
// `storedIndex` when given.
//
// A full table: TableFull, whatever the datagram holds, when every entry's
// reply named its own sender.  While some entry's reply named another
// address, the datagram cannot end the search: a valid reply that names its
// own sender, for an address the table does not hold, takes the place of the
// latest such entry (Stored); anything else is Dropped.  So replies that
// name other addresses cannot crowd out the cameras that answer themselves.
//
// A rejected, duplicate or dropped datagram leaves the table as it was.
// Nothing is allocated.
StoreResult StoreReply(model::DeviceTable& table, const char* datagram, std::size_t length,
                       std::uint32_t senderAddress = 0, model::SenderReach senderReach = model::SenderReach::NotOnLink,
                       int* storedIndex = nullptr, unsigned arrivalIfIndex = 0);

}  // namespace discovery
