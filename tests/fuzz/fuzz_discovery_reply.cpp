// Feeds datagrams to StoreReply and checks, after each one, the result
// against a plain second reading of the reply and the device table's
// invariants: the entries in use run unbroken from index 0, no address
// twice, every text NUL-terminated, every prefix from 0 to 32.
//
// Input: byte 0 is the number of cameras already in the table (stored from
// made-up replies that name their senders, so duplicates and a full table
// are within reach; the datagrams come from an unknown sender); then
// datagrams, each a 2-byte little-endian length (up to 1099, past the
// 1024-byte limit on purpose) followed by that many bytes.
#include <arpa/inet.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace {

[[noreturn]] void Fail(const char* what, int index) {
  std::fprintf(stderr, "invariant broken: %s (entry %d)\n", what, index);
  std::abort();
}

bool Terminated(const char* text, std::size_t size) { return std::memchr(text, '\0', size) != nullptr; }

// Every entry from `from` on is checked in full (the ones before it were
// checked when they were stored and are compared byte for byte afterwards).
int CheckTable(const DeviceTable& table, int from) {
  int count = 0;
  while (count < kMaxDevices && table.entries[count].inUse != 0) ++count;
  for (int i = from; i < count; ++i) {
    const DeviceEntry& e = table.entries[i];
    if (e.inUse != 1) Fail("inUse is neither 0 nor 1", i);
    if (!Terminated(e.ipAddress, sizeof e.ipAddress)) Fail("address not terminated", i);
    if (!Terminated(e.model, sizeof e.model)) Fail("model not terminated", i);
    for (const auto& part : e.versionParts) {
      if (part[0] != '\0') Fail("version part filled by discovery", i);
    }
    if (e.prefixLength < 0 || e.prefixLength > 32) Fail("prefix out of range", i);
    for (int j = 0; j < i; ++j) {
      if (std::strcmp(table.entries[j].ipAddress, e.ipAddress) == 0) Fail("address twice", i);
    }
  }
  const DeviceEntry zero{};
  for (int i = count; i < kMaxDevices; ++i) {
    if (std::memcmp(&table.entries[i], &zero, sizeof zero) != 0) Fail("free entry not zero (gap or leftover)", i);
  }
  return count;
}

// A table filled to the brim from made-up replies; an input starts from its
// first n entries.
const DeviceTable& PrefilledTable() {
  static const DeviceTable* const full = [] {
    auto* table = new DeviceTable{};
    for (int i = 0; i < kMaxDevices; ++i) {
      char reply[64];
      const int n = std::snprintf(reply, sizeof reply, "system.id=PRE(10.%d.%d.1/24)&200 OK\r\n", i / 16, i % 16);
      // Each made-up camera answers from the address it names, so that a
      // full table of them ends a search.
      const std::uint32_t sender = htonl((10u << 24) | (static_cast<std::uint32_t>(i / 16) << 16) |
                                         (static_cast<std::uint32_t>(i % 16) << 8) | 1u);
      if (StoreReply(*table, reply, static_cast<std::size_t>(n), sender, model::SenderReach::OnLink) !=
          StoreResult::Stored)
        Fail("prefill refused", i);
    }
    if (CheckTable(*table, 0) != kMaxDevices) Fail("prefill incomplete", 0);
    return table;
  }();
  return *full;
}

// A second, plain reading of a reply text, for comparison.
struct Reading {
  bool accepted = false;
  std::string model, address;
  long prefix = 0;
};

Reading ReadReply(std::string_view text) {
  Reading r;
  const std::size_t amp = text.find('&');
  if (amp == std::string_view::npos || text.substr(amp + 1) != "200 OK\r\n") return r;
  const std::string_view body = text.substr(0, amp);
  if (body.substr(0, 10) != "system.id=") return r;
  const std::size_t open = body.rfind('(');
  if (open == std::string_view::npos || open < 10) return r;
  const std::size_t slash = body.rfind('/');
  if (slash == std::string_view::npos || slash < open) return r;
  const std::size_t close = body.find(')', slash);
  if (close == std::string_view::npos) return r;
  if (slash - open - 1 > 15) return r;
  const std::string prefixText(body.substr(slash + 1, close - slash - 1));
  long value = std::strtol(prefixText.c_str(), nullptr, 10);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  if (value < 0 || value > 32) return r;
  r.accepted = true;
  r.model = std::string(body.substr(10, open - 10)).substr(0, 31);
  r.address = std::string(body.substr(open + 1, slash - open - 1));
  r.prefix = value;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto table = std::make_unique<DeviceTable>();

  const int prefill = data[0];
  std::memcpy(table->entries, PrefilledTable().entries, sizeof(DeviceEntry) * static_cast<std::size_t>(prefill));
  ++data;
  --size;

  // The copied entries were checked when the full table was built.
  int count = CheckTable(*table, prefill);
  auto before = std::make_unique<DeviceTable>();
  while (size >= 2) {
    std::size_t length = (static_cast<std::size_t>(data[0]) | static_cast<std::size_t>(data[1]) << 8) % 1100;
    data += 2;
    size -= 2;
    if (length > size) length = size;
    // An exact-size copy, so any read past the datagram is caught.
    std::unique_ptr<char[]> datagram(new char[length == 0 ? 1 : length]);
    if (length != 0) std::memcpy(datagram.get(), data, length);
    data += length;
    size -= length;

    *before = *table;
    const StoreResult result = StoreReply(*table, datagram.get(), length);
    const int after = CheckTable(*table, count);

    const void* nul = length == 0 ? nullptr : std::memchr(datagram.get(), '\0', length);
    const std::size_t textLength =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - datagram.get()) : length;
    const Reading reading = length > kMaxReplyBytes ? Reading{} : ReadReply({datagram.get(), textLength});

    if (count == kMaxDevices) {
      if (result != StoreResult::TableFull) Fail("full table not reported", count);
    } else if (result == StoreResult::TableFull) {
      Fail("TableFull with a free entry", count);
    }
    if (result == StoreResult::Stored) {
      if (after != count + 1) Fail("Stored without one more entry", count);
      if (std::memcmp(before.get(), table.get(), sizeof(DeviceEntry) * static_cast<std::size_t>(count)) != 0) {
        Fail("Stored changed an older entry", count);
      }
      const DeviceEntry& e = table->entries[count];
      if (!reading.accepted || reading.model != e.model || reading.address != e.ipAddress ||
          reading.prefix != e.prefixLength) {
        Fail("stored reply differs from the plain reading", count);
      }
    } else {
      if (std::memcmp(before.get(), table.get(), sizeof(DeviceTable)) != 0) Fail("table changed", count);
      if (result == StoreResult::Rejected && reading.accepted) Fail("valid reply rejected", count);
      if (result == StoreResult::Duplicate) {
        bool known = false;
        for (int i = 0; i < count; ++i) known = known || reading.address == table->entries[i].ipAddress;
        if (!reading.accepted || !known) Fail("Duplicate of an unknown address", count);
      }
    }
    count = after;
  }
  return 0;
}
