// The facts the explanation records of each datagram (the search itself is
// tested with the engine, tests/unit/search_engine_test.cpp).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "discover/search.h"

using namespace model;
using namespace discovery;

namespace {

using namespace discover;

// Feeds ten made-up datagrams to RecordDatagram and checks the counts and sample senders it leaves
// in each socket's facts. Nine go to socket 1 and one to socket 0, so the totals also show that
// sockets are kept apart.
TEST(DiscoverSearch, FactsCountEachVerdictWithAFewSenders) {
  SearchFacts facts;
  facts.sockets.resize(2);
  NetworkInterface nic;
  nic.name = "norva0";
  InterfaceAddress a{};
  inet_pton(AF_INET, "10.77.0.1", &a.address);
  // With prefix 16, every 10.77.x.x sender is on the interface's subnet and the 192.168.0.x
  // senders are outside it.
  a.prefixLength = 16;
  nic.addresses.push_back(a);
  const auto seen = [](int socket, DatagramVerdict v, const char* sender) {
    DatagramSeen d{};
    d.socket = socket;
    d.verdict = v;
    inet_pton(AF_INET, sender, &d.arrival.sender.sin_addr);
    return d;
  };
  // Five different senders, more than the three samples expected below.
  for (int i = 1; i <= 5; ++i)
    RecordDatagram(facts.sockets, seen(1, DatagramVerdict::Duplicate, ("10.77.1." + std::to_string(i)).c_str()), &nic);
  RecordDatagram(facts.sockets, seen(1, DatagramVerdict::Duplicate, "10.77.1.1"), &nic);
  RecordDatagram(facts.sockets, seen(1, DatagramVerdict::Stored, "10.77.1.1"), &nic);
  RecordDatagram(facts.sockets, seen(1, DatagramVerdict::Stored, "192.168.0.10"), &nic);
  RecordDatagram(facts.sockets, seen(1, DatagramVerdict::Malformed, "192.168.0.11"), &nic);
  RecordDatagram(facts.sockets, seen(0, DatagramVerdict::Stored, "192.168.0.12"), nullptr);
  const SocketFacts& s = facts.sockets[1];
  // 5 + 1 duplicates, 2 stored and 1 malformed make 9.
  EXPECT_EQ(s.received, 9);
  EXPECT_EQ(s.verdicts[static_cast<size_t>(DatagramVerdict::Duplicate)], 6);
  EXPECT_EQ(s.samples[static_cast<size_t>(DatagramVerdict::Duplicate)],
            (std::vector<std::string>{"10.77.1.1", "10.77.1.2", "10.77.1.3"}));
  EXPECT_EQ(s.otherSubnet, 1) << "only a listed camera counts";
  EXPECT_EQ(s.otherSubnetSamples, std::vector<std::string>{"192.168.0.10"});
  EXPECT_EQ(facts.sockets[0].otherSubnet, 0) << "no interface known: nothing to judge by";
}

// --strict's partial search: any socket's failure, a probe that could not
// be sent, a full list; a whole search is not partial.
TEST(DiscoverSearch, APartialSearchIsEveryFailureOfAnySocket) {
  SearchFacts whole;
  whole.sockets.resize(3);
  EXPECT_FALSE(SearchWasPartial(whole, false));
  EXPECT_TRUE(SearchWasPartial(whole, true)) << "a full list";
  const struct {
    const char* what;
    void (*fail)(SocketFacts&);
  } cases[] = {
      {"no socket", [](SocketFacts& s) { s.openError = EMFILE; }},
      {"not tied to its interface", [](SocketFacts& s) { s.tieError = ENODEV; }},
      {"UDP port 80 not bound", [](SocketFacts& s) { s.bindError = EACCES; }},
      {"port 80 already in use", [](SocketFacts& s) { s.bindError = EADDRINUSE; }},
      {"the group not joined", [](SocketFacts& s) { s.joinError = ENOBUFS; }},
      {"a probe not sent", [](SocketFacts& s) { s.sendErrors = 1; }},
  };
  for (const auto& c : cases)
    for (size_t socket = 0; socket < whole.sockets.size(); ++socket) {
      SearchFacts facts = whole;
      c.fail(facts.sockets[socket]);
      EXPECT_TRUE(SearchWasPartial(facts, false)) << c.what << " on socket " << socket;
    }
}

}  // namespace
