// The device table and the state of one search.  Plain records with fixed
// character arrays: the sizes are part of the behaviour (a model is cut at 31
// characters, an address of 16 bytes or more is refused).
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <vector>

#include "platform/ipv4_address_table.h"

namespace model {

constexpr int kMaxDevices = 255;

// How a reply's sender may be reached, and so whether and how a camera
// exchange connects to it.  A camera on the link is connected to as a
// directly connected host only (no gateway); one in a subnet the operator
// allowed (norva-discover --allow-subnet) may lie behind a router of its
// interface; any other sender gets no connection.  The values are those a
// zeroed entry and the stored table have always held.
enum class SenderReach : std::int32_t { NotOnLink = 0, OnLink = 1, AllowedSubnet = 2 };

struct DeviceEntry {
  std::int32_t inUse;         // 1 when the entry holds a camera
  char ipAddress[16];         // as the camera's reply spelt it
  std::int32_t prefixLength;  // 0 to 32
  char model[32];
  char versionParts[4][16];  // part 0 for every model; TK-R35 family: 0..3
  // The source address of the datagram that created the entry, in network
  // byte order (not shown in the list).  A camera exchange, and with it the
  // admin password, goes only to an entry whose address text names this
  // address: see IsAnsweringAddress.
  std::uint32_t senderAddress;
  // How that sender may be reached: on the link, when it lies in the subnet
  // of the searched interface the reply came in by, or in a subnet the
  // operator allowed (norva-discover --allow-subnet); only then does the
  // exchange connect (see IsConnectable).
  SenderReach senderReach;
  // The local interface the reply came in by (0 when unknown): a camera
  // exchange leaves by this interface alone.
  std::uint32_t arrivalIfIndex;
};

struct DeviceTable {
  DeviceEntry entries[kMaxDevices];
};

// One recorded local IPv4 interface; ifIndex 0 marks an empty slot.
struct NicEntry {
  std::uint32_t ifIndex;
  char address[16];
};

struct SearchState {
  DeviceTable devices;
  NicEntry nics[2];
  // The local addresses when the interface slots were filled, with their
  // subnets: a reply's sender is checked against the interface it came in by.
  std::vector<platform::Ipv4AddressRow> localAddresses;
};

// The Search click's clear: the device table to zero bytes; nics and
// localAddresses are left as they are.
void ClearSearchState(SearchState& state);

enum ColumnSortState : std::int32_t {
  SortInactive = -1,
  SortNone = 0,
  SortForward = 1,
  SortReverse = 2,
};

// True when the entry's address text is a plain dotted-decimal IPv4 address
// (four decimal numbers 0-255, no leading zeros, nothing else) equal to the
// source address of the datagram that created the entry.  Any datagram on
// the LAN can name any address; only an entry that passes this test is ever
// connected to.
bool IsAnsweringAddress(const DeviceEntry& entry);

// True when a camera exchange may connect to the entry, and so send it the
// admin password: its address answered itself (IsAnsweringAddress) from
// inside the subnet of the local interface its reply came in by, or from an
// allowed subnet.
bool IsConnectable(const DeviceEntry& entry);

// Substring test on a model name, case-sensitive.
bool ModelContains(const char* model, const char* part);

}  // namespace model
