// The local address table as the search uses it: its order (the interfaces
// that carry traffic first, the loopback last), subnets, and which senders
// count as being on the link their datagram came in by.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/search_plan.h"
#include "window/window_search.h"
#include "platform/ipv4_address_table.h"

using namespace discovery;
using namespace model;

namespace {

in_addr Address(const char* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a;
}

platform::Ipv4AddressRow Row(unsigned index, const char* address, int prefix, bool up = true, bool loopback = false) {
  platform::Ipv4AddressRow row{index, Address(address)};
  row.prefixLength = prefix;
  row.upAndRunning = up;
  row.loopback = loopback;
  return row;
}

// A bridge's or a tunnel's row (Docker, libvirt, a VPN).
platform::Ipv4AddressRow Virtual(unsigned index, const char* address, int prefix, bool up = true) {
  platform::Ipv4AddressRow row = Row(index, address, prefix, up);
  row.bridgeOrTunnel = true;
  return row;
}

std::string Order(const std::vector<platform::Ipv4AddressRow>& rows) {
  std::string text;
  for (const auto& row : rows) text += (text.empty() ? "" : " ") + std::string(inet_ntoa(row.address));
  return text;
}

TEST(OrderIpv4AddressTable, LinksThatCarryTrafficFirstTheLoopbackLast) {
  const struct {
    const char* what;
    std::vector<platform::Ipv4AddressRow> rows;
    const char* order;
  } cases[] = {
      {"the loopback heads the kernel's table",
       {Row(1, "127.0.0.1", 8, true, true), Row(2, "10.0.0.1", 24), Row(3, "10.1.0.1", 16)},
       "10.0.0.1 10.1.0.1 127.0.0.1"},
      {"a link that is down goes behind the ones that run",
       {Row(2, "10.0.0.1", 24, false), Row(3, "10.1.0.1", 16), Row(1, "127.0.0.1", 8, true, true)},
       "10.1.0.1 10.0.0.1 127.0.0.1"},
      {"interface index order within a group",
       {Row(5, "10.5.0.1", 24), Row(3, "10.3.0.1", 24), Row(4, "10.4.0.1", 24)},
       "10.3.0.1 10.4.0.1 10.5.0.1"},
      {"an interface's addresses keep the kernel's order",
       {Row(3, "10.3.0.2", 24), Row(2, "10.2.0.1", 24), Row(3, "10.3.0.1", 24)},
       "10.2.0.1 10.3.0.2 10.3.0.1"},
      {"a loopback that is down is still last",
       {Row(1, "127.0.0.1", 8, false, true), Row(2, "10.0.0.1", 24, false)},
       "10.0.0.1 127.0.0.1"},
      {"a laptop: Wi-Fi, docker0, a Docker network's bridge, a VPN tun, then the USB camera NIC",
       {Row(1, "127.0.0.1", 8, true, true), Row(2, "192.168.1.20", 24), Virtual(3, "172.17.0.1", 16),
        Virtual(4, "172.18.0.1", 16), Virtual(5, "10.8.0.2", 24), Row(9, "192.168.0.10", 24)},
       "192.168.1.20 192.168.0.10 172.17.0.1 172.18.0.1 10.8.0.2 127.0.0.1"},
      {"bridges and tunnels that are up go before links that are down",
       {Row(2, "10.2.0.1", 24, false), Virtual(3, "172.17.0.1", 16), Virtual(4, "10.4.0.1", 24, false)},
       "172.17.0.1 10.2.0.1 10.4.0.1"},
  };
  for (const auto& c : cases) {
    std::vector<platform::Ipv4AddressRow> rows = c.rows;
    platform::OrderIpv4AddressTable(rows);
    EXPECT_EQ(Order(rows), c.order) << c.what;
  }
}

// With the loopback first in the kernel's table, the two slots still take
// the office NIC and the camera NIC.
TEST(EnumerateNics, TheSlotsTakeTheTwoLinksWhenTheLoopbackComesFirst) {
  std::vector<platform::Ipv4AddressRow> rows = {Row(1, "127.0.0.1", 8, true, true), Row(2, "10.77.0.1", 16),
                                                Row(2, "10.77.9.1", 16), Row(3, "10.78.0.1", 16)};
  platform::OrderIpv4AddressTable(rows);
  SearchState state;
  EnumerateNics(state, &rows);
  EXPECT_EQ(state.nics[0].ifIndex, 2u);
  EXPECT_STREQ(state.nics[0].address, "10.77.0.1");
  EXPECT_EQ(state.nics[1].ifIndex, 3u);
  EXPECT_STREQ(state.nics[1].address, "10.78.0.1");
}

TEST(InSubnet, PrefixBoundaries) {
  const struct {
    const char* address;
    const char* local;
    int prefix;
    bool inside;
  } cases[] = {
      {"10.77.255.254", "10.77.0.1", 16, true},   {"10.78.0.1", "10.77.0.1", 16, false},
      {"10.77.0.1", "10.77.0.1", 32, true},       {"10.77.0.2", "10.77.0.1", 32, false},
      {"203.0.113.7", "10.77.0.1", 0, true},      {"192.168.1.129", "192.168.1.1", 25, false},
      {"192.168.1.127", "192.168.1.1", 25, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::InSubnet(Address(c.address), Address(c.local), c.prefix), c.inside)
        << c.address << " in " << c.local << "/" << c.prefix;
}

// A sender counts as on the link when it lies in a subnet of the searched
// interface its datagram came in by.  A datagram whose interface is not
// known, an interface no slot searched, this host's own addresses, the
// loopback's 127/8 and an address of prefix 0 (no subnet) never count.
TEST(SenderReachOf, OnTheLinkInTheSubnetsOfTheInterfaceTheDatagramCameInBy) {
  SearchState state;
  state.localAddresses = {Row(1, "127.0.0.1", 8, true, true), Row(2, "10.77.0.1", 16), Row(2, "172.16.5.1", 24),
                          Row(3, "10.78.0.1", 16), Row(3, "10.99.0.1", 0), Row(4, "192.168.9.1", 24)};
  state.nics[0] = {2, "10.77.0.1"};
  state.nics[1] = {3, "10.78.0.1"};
  const struct {
    unsigned ifIndex;
    const char* sender;
    bool onLink;
  } cases[] = {
      {2, "10.77.4.1", true},    {2, "172.16.5.77", true},   // either address of the interface
      {2, "10.78.4.1", false},                               // the other slot's subnet
      {3, "10.78.4.1", true},    {2, "203.0.113.7", false},  // beyond any subnet
      {4, "192.168.9.5", false},                             // a third interface, searched by no slot
      {2, "192.168.9.5", false},                             // interface unknown: no connection
      {0, "10.78.4.1", false},   {0, "10.77.4.1", false},    // could be tied to the link it came by
      {0, "192.168.9.5", false}, {0, "127.0.0.1", false},
      {1, "127.0.0.1", false},   {1, "127.9.9.9", false},    // the loopback
      {2, "10.77.0.1", false},   {3, "10.78.0.1", false},    // this host's own addresses
      {2, "10.78.0.1", false},   {0, "10.77.0.1", false},
      {3, "192.0.2.7", false},   {3, "10.99.0.1", false},    // an address of prefix 0 makes no subnet
      {9, "10.77.4.1", false},                               // an interface the table does not know
  };
  const SearchPlan plan = WindowSearchPlan(state);
  for (const auto& c : cases)
    EXPECT_EQ(SenderReachOf(plan, c.ifIndex, Address(c.sender)),
              c.onLink ? SenderReach::OnLink : SenderReach::NotOnLink)
        << c.sender << " by " << c.ifIndex;
}

// A subnet the user allowed reaches beyond the link, but never this host.
TEST(SenderReachOf, AnAllowedSubnetButNeverThisHost) {
  SearchState state;
  state.localAddresses = {Row(1, "127.0.0.1", 8, true, true), Row(2, "10.77.0.1", 16)};
  state.nics[0] = {2, "10.77.0.1"};
  SearchPlan plan = WindowSearchPlan(state);
  plan.allowedSubnets = {{Address("10.80.0.0"), 16}, {Address("127.0.0.0"), 8}, {Address("10.77.0.0"), 16}};
  const struct {
    const char* sender;
    SenderReach reach;
  } cases[] = {
      {"10.77.4.1", SenderReach::OnLink},    {"10.80.9.9", SenderReach::AllowedSubnet},
      {"10.81.0.1", SenderReach::NotOnLink}, {"127.0.0.1", SenderReach::NotOnLink},
      {"10.77.0.1", SenderReach::NotOnLink},
  };
  for (const auto& c : cases) EXPECT_EQ(SenderReachOf(plan, 2, Address(c.sender)), c.reach) << c.sender;
  // Its connection too leaves by the interface the reply came in by: a reply
  // whose interface is not known gets none.
  EXPECT_EQ(SenderReachOf(plan, 0, Address("10.80.9.9")), SenderReach::NotOnLink);
}

}  // namespace
