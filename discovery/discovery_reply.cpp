#include "discovery/discovery_reply.h"

#include <cstring>
#include <limits>

namespace discovery {

using namespace model;

namespace {

constexpr char kReplyKeyword[] = "system.id=";
constexpr std::size_t kReplyKeywordLength = sizeof kReplyKeyword - 1;
constexpr char kReplyStatus[] = "200 OK\r\n";
constexpr std::size_t kReplyStatusLength = sizeof kReplyStatus - 1;

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// Index of the first `c` in text[from, to), or kNotFound.
std::size_t FindFirst(const char* text, std::size_t from, std::size_t to, char c) {
  for (std::size_t i = from; i < to; ++i) {
    if (text[i] == c) return i;
  }
  return kNotFound;
}

// Index of the last `c` in text[from, to), or kNotFound.
std::size_t FindLast(const char* text, std::size_t from, std::size_t to, char c) {
  for (std::size_t i = to; i > from; --i) {
    if (text[i - 1] == c) return i - 1;
  }
  return kNotFound;
}

// White space as isspace() knows it in the "C" locale, whatever locale the
// process runs in.
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

std::int32_t ReadDecimalPrefix(const char* text, std::size_t length) {
  std::size_t i = 0;
  while (i < length && IsCSpace(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // The magnitude is held just past the 32-bit limit, so a long run of
  // digits cannot overflow it.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (magnitude < kLimit) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (negative) {
    return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::min() : static_cast<std::int32_t>(-magnitude);
  }
  return magnitude >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(magnitude);
}

ReplyReading ReadDiscoveryReply(const char* text, std::size_t length, DeviceEntry& entry) {
  // The status: the first "&", followed by exactly "200 OK\r\n" and nothing
  // else.  What stands in front of the "&" is the body.
  const std::size_t amp = FindFirst(text, 0, length, '&');
  if (amp == kNotFound) return ReplyReading::Malformed;
  if (length - (amp + 1) != kReplyStatusLength || std::memcmp(text + amp + 1, kReplyStatus, kReplyStatusLength) != 0) {
    return ReplyReading::Malformed;
  }
  const std::size_t bodyLength = amp;

  if (bodyLength < kReplyKeywordLength || std::memcmp(text, kReplyKeyword, kReplyKeywordLength) != 0) {
    return ReplyReading::Malformed;
  }

  // Model: up to the last "(", cut to fit.
  const std::size_t open = FindLast(text, kReplyKeywordLength, bodyLength, '(');
  if (open == kNotFound) return ReplyReading::Malformed;
  std::size_t modelLength = open - kReplyKeywordLength;
  if (modelLength >= sizeof entry.model) modelLength = sizeof entry.model - 1;
  std::memcpy(entry.model, text + kReplyKeywordLength, modelLength);
  entry.model[modelLength] = '\0';

  // Address: from that "(" to the last "/" after it; too long is refused.
  const std::size_t slash = FindLast(text, open + 1, bodyLength, '/');
  if (slash == kNotFound) return ReplyReading::Malformed;
  const std::size_t addressLength = slash - (open + 1);
  if (addressLength >= sizeof entry.ipAddress) return ReplyReading::BadAddress;
  std::memcpy(entry.ipAddress, text + open + 1, addressLength);
  entry.ipAddress[addressLength] = '\0';

  // Prefix: from that "/" to the first ")" after it.  Whatever follows the
  // ")" up to the "&" is ignored.
  const std::size_t close = FindFirst(text, slash + 1, bodyLength, ')');
  if (close == kNotFound) return ReplyReading::Malformed;
  const std::int32_t prefix = ReadDecimalPrefix(text + slash + 1, close - (slash + 1));
  if (prefix < 0 || prefix > 32) return ReplyReading::BadPrefix;
  entry.prefixLength = prefix;
  return ReplyReading::Accepted;
}

bool ParseDiscoveryReply(const char* text, std::size_t length, DeviceEntry& entry) {
  return ReadDiscoveryReply(text, length, entry) == ReplyReading::Accepted;
}

namespace {

// Reads the datagram into `entry` (zeroed first) with its sender; false, and
// the entry zeroed again, when it is no valid reply.
bool ReadReply(const char* datagram, std::size_t length, std::uint32_t senderAddress, SenderReach senderReach,
               unsigned arrivalIfIndex, DeviceEntry& entry) {
  std::memset(&entry, 0, sizeof entry);
  // The receive never hands over more than 1024 bytes; anything longer is no
  // reply and is not read at all.
  if (length == 0 || length > kMaxReplyBytes) return false;
  const void* nul = std::memchr(datagram, '\0', length);
  const std::size_t textLength =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - datagram) : length;
  if (!ParseDiscoveryReply(datagram, textLength, entry)) {
    std::memset(&entry, 0, sizeof entry);
    return false;
  }
  entry.inUse = 1;
  entry.senderAddress = senderAddress;
  entry.senderReach = senderReach;
  entry.arrivalIfIndex = arrivalIfIndex;
  return true;
}

// True when an entry in use holds the address text.
bool HoldsAddress(const DeviceTable& table, const DeviceEntry& entry) {
  for (int i = 0; i < kMaxDevices; ++i) {
    const DeviceEntry& other = table.entries[i];
    if (other.inUse != 0 && std::strncmp(other.ipAddress, entry.ipAddress, sizeof entry.ipAddress) == 0) return true;
  }
  return false;
}

// The full table's rule: the latest entry whose reply named another address
// gives its place to a reply that names its own sender.
StoreResult StoreInFullTable(DeviceTable& table, const char* datagram, std::size_t length, std::uint32_t senderAddress,
                             SenderReach senderReach, int* storedIndex, unsigned arrivalIfIndex) {
  int latestOther = -1;
  for (int i = kMaxDevices - 1; i >= 0 && latestOther < 0; --i)
    if (!IsAnsweringAddress(table.entries[i])) latestOther = i;
  if (latestOther < 0) return StoreResult::TableFull;

  DeviceEntry entry;
  if (!ReadReply(datagram, length, senderAddress, senderReach, arrivalIfIndex, entry) || !IsAnsweringAddress(entry) ||
      HoldsAddress(table, entry))
    return StoreResult::Dropped;
  table.entries[latestOther] = entry;
  if (storedIndex != nullptr) *storedIndex = latestOther;
  return StoreResult::Stored;
}

}  // namespace

StoreResult StoreReply(DeviceTable& table, const char* datagram, std::size_t length, std::uint32_t senderAddress,
                       SenderReach senderReach, int* storedIndex, unsigned arrivalIfIndex) {
  int index = 0;
  while (index < kMaxDevices && table.entries[index].inUse != 0) ++index;
  if (index == kMaxDevices)
    return StoreInFullTable(table, datagram, length, senderAddress, senderReach, storedIndex, arrivalIfIndex);

  DeviceEntry& entry = table.entries[index];
  if (!ReadReply(datagram, length, senderAddress, senderReach, arrivalIfIndex, entry)) return StoreResult::Rejected;
  for (int i = 0; i < index; ++i) {
    const DeviceEntry& other = table.entries[i];
    if (other.inUse != 0 && std::strncmp(other.ipAddress, entry.ipAddress, sizeof entry.ipAddress) == 0) {
      std::memset(&entry, 0, sizeof entry);
      return StoreResult::Duplicate;
    }
  }
  if (storedIndex != nullptr) *storedIndex = index;
  return StoreResult::Stored;
}

}  // namespace discovery
