// The search engine over any number of sockets, as norva-discover runs it:
// the pace, Cancel, a verdict for every datagram, a full table.  The
// window's three-socket search is tested in search_run_test.cpp.
#include "discovery/search_engine.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/scripted_search.h"

using namespace discovery;
using namespace model;

namespace {

using test_support::ScriptedSearchIo;
using enum SenderReach;

std::string Reply(const std::string& model, const std::string& address, int prefix = 16) {
  return "system.id=" + model + "(" + address + "/" + std::to_string(prefix) + ")&200 OK\r\n";
}

// The hooks capture this object by pointer, so it must stay in place until RunDiscovery has
// returned. Tests that need accept as well add it to the returned hooks.
struct Recorder {
  std::vector<DatagramSeen> seen;
  std::vector<bool> bursts;
  SearchHooks Hooks() {
    SearchHooks hooks;
    hooks.seen = [this](const DatagramSeen& d) { seen.push_back(d); };
    hooks.burst = [this](bool first) { bursts.push_back(first); };
    return hooks;
  }
};

TEST(SearchEngine, ThreeBurstsOnAnyNumberOfSocketsThenTheEndTimer) {
  for (const int sockets : {1, 2, 9}) {
    ScriptedSearchIo io(0, sockets);
    DeviceTable table{};
    Recorder r;
    RunDiscovery(table, io, r.Hooks());
    // Each burst comes 1001 after the one before on the scripted clock, whatever the number of
    // sockets.
    EXPECT_EQ(io.bursts, (std::vector<int>{0, 1001, 2002})) << sockets;
    EXPECT_EQ(r.bursts, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(io.closedAt, -1) << "the sockets are the front end's to close";
    // Every socket is read in every pass.
    for (int socket = 0; socket < sockets; ++socket) EXPECT_EQ(io.receives.count({socket, io.passes - 1}), 1u);
    // Reads are keyed by socket and pass, both from 0, so index "sockets" is one past the last and
    // must never be read.
    EXPECT_EQ(io.receives.count({sockets, 0}), 0u);
  }
}

TEST(SearchEngine, StopEndsAfterThePass) {
  ScriptedSearchIo io(0, 2);
  DeviceTable table{};
  io.queues[1].push_back({0, Reply("TK-S10", "10.77.1.1"), "10.77.1.1", OnLink, 3});
  SearchHooks hooks;
  // Stop is wanted from the very start, yet one burst and one whole pass are expected: the answer
  // takes effect only once the pass is over.
  hooks.stop = [] { return true; };
  const DiscoveryEnd end = RunDiscovery(table, io, hooks);
  EXPECT_TRUE(end.stopped);
  EXPECT_EQ(io.bursts.size(), 1u);
  EXPECT_EQ(io.passes, 1);
  EXPECT_EQ(table.entries[0].inUse, 1) << "the pass itself still ran";
}

TEST(SearchEngine, EveryDatagramGetsItsVerdict) {
  ScriptedSearchIo io(0, 3);
  DeviceTable table{};
  Recorder r;
  // Each sender has its own address, so nothing here is a duplicate. The bad ones each break one
  // thing: a /33 exceeds the 32 bits of an IPv4 address, 123456 is no octet, and the fourth reply
  // ends without its carriage return.
  io.queues[0] = {
      {0, Reply("TK-S10", "10.77.1.1"), "10.77.1.1", OnLink, 3},
      {0, Reply("TK-G6", "10.77.1.2", 33), "10.77.1.2", OnLink, 3},
      {0, Reply("TK-G6", "10.77.250.123456"), "10.77.1.3", OnLink, 3},
      {0, "system.id=TK-G6(10.77.1.4/16)&200 OK\n", "10.77.1.4", OnLink, 3},
      {0, std::string(1025, 'x'), "10.77.1.5", OnLink, 3},
      {0, "", "10.77.1.6", OnLink, 3},
      {0, Reply("TK-P97", "10.77.1.7"), "10.77.1.7", OnLink, 9},  // came in by an interface not searched
      {0, "system.id\r\n", "10.77.0.1", OnLink, 3},               // a probe
  };
  // The other model name shows which answer was kept: an overwritten row would read TK-OTHER.
  io.queues[1] = {{20, Reply("TK-OTHER", "10.77.1.1"), "10.77.1.1", OnLink, 3}};  // heard again on the interface
  io.queues[2] = {{20, Reply("TK-G6", "10.78.1.1"), "10.78.1.1", NotOnLink, 4}};  // from beyond the subnet
  SearchHooks hooks = r.Hooks();
  // Only socket 0 refuses interface 9, which singles out the TK-P97 reply.
  hooks.accept = [](int socket, const Arrival& a) { return socket > 0 || a.ifIndex != 9; };
  RunDiscovery(table, io, hooks);

  using V = DatagramVerdict;
  // Pairing socket with verdict checks the order of the reads too: ten datagrams, ten verdicts.
  std::vector<std::pair<int, V>> got;
  for (const auto& d : r.seen) got.push_back({d.socket, d.verdict});
  const std::vector<std::pair<int, V>> want = {
      {0, V::Stored}, {0, V::BadPrefix},      {0, V::BadAddress}, {0, V::Malformed}, {0, V::TooLong},
      {0, V::Empty},  {0, V::OtherInterface}, {0, V::Probe},      {1, V::Duplicate}, {2, V::Stored}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.seen[0].entry, 0);
  // The eight datagrams between the two stored ones took no row, so the second lands in row 1 and
  // row 2 stays free.
  EXPECT_EQ(r.seen.back().entry, 1);
  EXPECT_EQ(r.seen.back().arrival.ifIndex, 4u);
  EXPECT_STREQ(table.entries[0].model, "TK-S10") << "the first answer wins";
  EXPECT_STREQ(table.entries[1].ipAddress, "10.78.1.1");
  EXPECT_EQ(table.entries[2].inUse, 0);
  EXPECT_EQ(table.entries[1].senderAddress, inet_addr("10.78.1.1"));
  EXPECT_EQ(table.entries[0].senderReach, SenderReach::OnLink);
  EXPECT_EQ(table.entries[1].senderReach, SenderReach::NotOnLink) << "a sender beyond the subnet is kept as such";
}

TEST(SearchEngine, AFullListEndsTheSearchAfterThePass) {
  ScriptedSearchIo io(0, 3);
  DeviceTable table{};
  Recorder r;
  for (int i = 0; i < 256; ++i) {
    const std::string camera = "10.77." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
    io.queues[0].push_back({0, Reply("TK-S10", camera), camera, OnLink, 3});
  }
  io.queues[0].push_back({0, Reply("TK-S10", "10.77.9.9"), "10.77.9.9", OnLink, 3});  // left in the queue
  io.queues[1].push_back({0, Reply("TK-S10", "10.77.1.1"), "10.77.1.1", OnLink, 3});  // the next socket still read
  const DiscoveryEnd end = RunDiscovery(table, io, r.Hooks());
  EXPECT_TRUE(end.tableFull);
  EXPECT_EQ(io.passes, 1);
  // 256 from socket 0 and one from socket 1; the 257th on socket 0 is never read.
  ASSERT_EQ(r.seen.size(), 257u);
  // The 256th datagram is the one that finds no room, while row 254, the 255th, is in use.
  EXPECT_EQ(r.seen[255].verdict, DatagramVerdict::TableFull);
  EXPECT_EQ(r.seen[256].socket, 1);
  // This address is already in row 0, yet the verdict is TableFull and not Duplicate.
  EXPECT_EQ(r.seen[256].verdict, DatagramVerdict::TableFull);
  EXPECT_EQ(io.queues[0].size(), 1u);
  EXPECT_EQ(table.entries[254].inUse, 1);
}

}  // namespace
