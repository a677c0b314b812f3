// The search over any number of sockets, driven by a scripted clock and
// scripted datagrams: the bursts and the end timer, Cancel, the full list,
// what becomes of each datagram, and the facts recorded for it.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "discover/search.h"

using namespace model;

namespace {

using namespace discover;

// A scripted datagram. When tooLong is set the bytes are never delivered, only the status, as with
// a real oversized one.
struct Datagram {
  std::string bytes;
  std::string sender;
  unsigned ifIndex;
  bool tooLong = false;
};

// A clock that moves by `step` ms a pass, and queues of datagrams that
// appear at given times.
class FakeIo : public DiscoverIo {
 public:
  explicit FakeIo(int sockets, int start = 0, int step = 10) : sockets_(sockets), now_(start), step_(step) {}
  // The clock itself runs on without wrapping; only this view wraps at a minute, as the interface
  // demands. Due times in the queues use the unwrapped clock.
  int Now() override { return now_ % 60000; }
  // Time moves only here, by the step and not by the requested wait, so everything within one pass
  // happens at the same instant.
  void WaitForNextPass(int ms) override {
    waits.push_back(ms);
    now_ += step_;
  }
  void SendProbeBurst(bool first) override { bursts.push_back({Now(), first}); }
  int SocketCount() const override { return sockets_; }
  // Hands out the front datagram once its time has come. Only the front is looked at, so datagrams
  // for a socket must be added in time order. The bytes are copied without a length check, so a
  // scripted datagram must fit the receive buffer unless it is marked tooLong.
  Received Receive(int socket, char* buffer, Arrival& arrival) override {
    auto& queue = queues[socket];
    while (!queue.empty() && queue.front().first <= now_) {
      const Datagram d = queue.front().second;
      queue.pop_front();
      inet_pton(AF_INET, d.sender.c_str(), &arrival.sender.sin_addr);
      arrival.ifIndex = d.ifIndex;
      Received r;
      if (d.tooLong) {
        r.status = ReceiveStatus::TooLong;
        return r;
      }
      std::memcpy(buffer, d.bytes.data(), d.bytes.size());
      r.status = ReceiveStatus::Datagram;
      r.length = static_cast<int>(d.bytes.size());
      return r;
    }
    return {};
  }
  void CloseSockets() override { ++closed; }

  void At(int ms, int socket, Datagram d) { queues[socket].push_back({ms, d}); }
  struct Burst {
    int at;
    bool first;
  };
  std::vector<Burst> bursts;
  std::vector<int> waits;
  std::map<int, std::deque<std::pair<int, Datagram>>> queues;
  int closed = 0;
  int elapsed() const { return now_; }

 private:
  int sockets_;
  int now_;
  int step_;
};

// Builds a well-formed reply; tests spoil one part at a time, such as prefix 33 or an address that
// is too long.
std::string Reply(const std::string& model, const std::string& address, int prefix = 16) {
  return "system.id=" + model + "(" + address + "/" + std::to_string(prefix) + ")&200 OK\r\n";
}

struct Recorder {
  std::vector<DatagramSeen> seen;
  // The callback holds a pointer to this recorder, so the recorder must stay in place while the
  // search runs.
  std::function<void(const DatagramSeen&)> fn() {
    return [this](const DatagramSeen& d) { seen.push_back(d); };
  }
};

TEST(DiscoverSearch, ThreeBurstsMoreThanASecondApartThenTheEndTimer) {
  // From 59500 the second burst falls at 60510, which the clock shows as 510; adding 60000 before
  // the remainder turns the difference back into 1010.
  for (const int start : {0, 59500}) {  // also across a minute
    FakeIo io(3, start);
    DeviceTable table{};
    std::atomic<bool> cancel{false};
    RunDiscovery(table, io, cancel, nullptr, nullptr);
    ASSERT_EQ(io.bursts.size(), 3u);
    EXPECT_TRUE(io.bursts[0].first);
    EXPECT_FALSE(io.bursts[1].first);
    // With 10 ms passes, 1000 ms is not yet more than a second, so the burst goes out on the next
    // pass, at 1010.
    EXPECT_EQ((io.bursts[1].at - io.bursts[0].at + 60000) % 60000, 1010);
    EXPECT_EQ((io.bursts[2].at - io.bursts[1].at + 60000) % 60000, 1010);
    // The pass after the third burst's one that comes more than 1000 ms later.
    EXPECT_EQ(io.elapsed() - start, 3040);
    for (const int wait : io.waits) EXPECT_EQ(wait, 10);
    EXPECT_EQ(io.closed, 1);
  }
}

TEST(DiscoverSearch, CancelEndsAfterThePass) {
  FakeIo io(2);
  DeviceTable table{};
  // Set before the search starts, so exactly one pass runs: one burst, one drain and one wait.
  std::atomic<bool> cancel{true};
  io.At(0, 1, {Reply("TK-S10", "10.77.1.1"), "10.77.1.1", 3});
  const DiscoveryEnd end = RunDiscovery(table, io, cancel, nullptr, nullptr);
  EXPECT_TRUE(end.cancelled);
  EXPECT_EQ(io.bursts.size(), 1u);
  EXPECT_EQ(io.waits.size(), 1u);
  EXPECT_EQ(table.entries[0].inUse, 1) << "the pass itself still ran";
}

TEST(DiscoverSearch, EveryDatagramGetsItsVerdict) {
  FakeIo io(3);
  DeviceTable table{};
  std::atomic<bool> cancel{false};
  Recorder r;
  // The first seven wait on the broadcast socket and are read in this order in the first pass. The
  // two due at 20 come in a later pass, socket 1 before socket 2, which fixes the order of the
  // expected list.
  io.At(0, 0, {Reply("TK-S10", "10.77.1.1"), "10.77.1.1", 3});
  io.At(0, 0, {Reply("TK-G6", "10.77.1.2", 33), "10.77.1.2", 3});
  // The address field has 16 characters, one more than is allowed.
  io.At(0, 0, {Reply("TK-G6", "10.77.250.123456"), "10.77.1.3", 3});
  // The line ends in LF without the CR, so the status does not match.
  io.At(0, 0, {"system.id=TK-G6(10.77.1.4/16)&200 OK\n", "10.77.1.4", 3});
  io.At(0, 0, {"", "10.77.1.5", 3, true});
  io.At(0, 0, {"", "10.77.1.6", 3});
  io.At(0, 0, {Reply("TK-P97", "10.77.1.7"), "10.77.1.7", 9});     // came in by an interface not searched
  io.At(20, 1, {Reply("TK-OTHER", "10.77.1.1"), "10.77.1.1", 3});  // heard again on the interface
  io.At(20, 2, {Reply("TK-G6", "10.78.1.1"), "10.78.1.1", 4});
  // Only the broadcast socket is filtered by interface, because it can hear from interfaces that
  // were not chosen.
  const auto accept = [](int socket, const Arrival& a) { return socket > 0 || a.ifIndex != 9; };
  RunDiscovery(table, io, cancel, accept, r.fn());

  using V = DatagramVerdict;
  std::vector<std::pair<int, V>> got;
  for (const auto& d : r.seen) got.push_back({d.socket, d.verdict});
  const std::vector<std::pair<int, V>> want = {{0, V::Stored},         {0, V::BadPrefix}, {0, V::BadAddress},
                                               {0, V::Malformed},      {0, V::TooLong},   {0, V::Empty},
                                               {0, V::OtherInterface}, {1, V::Duplicate}, {2, V::Stored}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(r.seen[0].entry, 0);
  // The duplicate and the refused replies took no entry, so the second camera stored lands in
  // entry 1.
  EXPECT_EQ(r.seen.back().entry, 1);
  EXPECT_STREQ(table.entries[0].model, "TK-S10") << "the first answer wins";
  EXPECT_STREQ(table.entries[1].ipAddress, "10.78.1.1");
  EXPECT_EQ(table.entries[2].inUse, 0);
  in_addr sender{};
  inet_pton(AF_INET, "10.78.1.1", &sender);
  // The sender is kept as in in_addr, in network byte order, so the two compare without
  // conversion.
  EXPECT_EQ(table.entries[1].senderAddress, sender.s_addr);
}

TEST(DiscoverSearch, AFullListEndsTheSearchAfterThePass) {
  FakeIo io(3);
  DeviceTable table{};
  std::atomic<bool> cancel{false};
  Recorder r;
  for (int i = 0; i < 256; ++i) {
    const std::string camera = "10.77." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
    io.At(0, 0, {Reply("TK-S10", camera), camera, 3});
  }
  io.At(0, 0, {Reply("TK-S10", "10.77.9.9"), "10.77.9.9", 3});  // left in the queue
  io.At(0, 1, {Reply("TK-S10", "10.77.1.1"), "10.77.1.1", 3});  // the next socket still read
  const DiscoveryEnd end = RunDiscovery(table, io, cancel, nullptr, r.fn());
  EXPECT_TRUE(end.tableFull);
  EXPECT_EQ(io.waits.size(), 1u);
  // 256 from the broadcast socket and one from the next. The receive budget of a pass must be at
  // least 256 for this to happen in a single pass.
  ASSERT_EQ(r.seen.size(), 257u);
  EXPECT_EQ(r.seen[255].verdict, DatagramVerdict::TableFull);
  EXPECT_EQ(r.seen[256].socket, 1);
  // This address is already listed, yet the verdict is TableFull and not Duplicate: a full table
  // answers first.
  EXPECT_EQ(r.seen[256].verdict, DatagramVerdict::TableFull);
  EXPECT_EQ(io.queues[0].size(), 1u);
  EXPECT_EQ(table.entries[254].inUse, 1);
}

TEST(DiscoverSearch, FactsCountEachVerdictWithAFewSenders) {
  SearchFacts facts;
  facts.sockets.resize(2);
  NetworkInterface nic;
  nic.name = "norva0";
  InterfaceAddress a{};
  inet_pton(AF_INET, "10.77.0.1", &a.address);
  a.prefixLength = 16;
  nic.addresses.push_back(a);
  // Fills in only what RecordDatagram reads: the socket, the verdict and the sender. The interface
  // is passed separately.
  const auto seen = [](int socket, DatagramVerdict v, const char* sender) {
    DatagramSeen d{};
    d.socket = socket;
    d.verdict = v;
    inet_pton(AF_INET, sender, &d.arrival.sender.sin_addr);
    return d;
  };
  for (int i = 1; i <= 5; ++i)
    RecordDatagram(facts, seen(1, DatagramVerdict::Duplicate, ("10.77.1." + std::to_string(i)).c_str()), &nic);
  // A repeated sender: it raises the duplicate count to 6 but adds no sample.
  RecordDatagram(facts, seen(1, DatagramVerdict::Duplicate, "10.77.1.1"), &nic);
  RecordDatagram(facts, seen(1, DatagramVerdict::Stored, "10.77.1.1"), &nic);
  RecordDatagram(facts, seen(1, DatagramVerdict::Stored, "192.168.0.10"), &nic);
  RecordDatagram(facts, seen(1, DatagramVerdict::Malformed, "192.168.0.11"), &nic);
  RecordDatagram(facts, seen(0, DatagramVerdict::Stored, "192.168.0.12"), nullptr);
  const SocketFacts& s = facts.sockets[1];
  // Six duplicates, two stored and one malformed; the datagram on socket 0 is counted there.
  EXPECT_EQ(s.received, 9);
  EXPECT_EQ(s.verdicts[static_cast<size_t>(DatagramVerdict::Duplicate)], 6);
  EXPECT_EQ(s.samples[static_cast<size_t>(DatagramVerdict::Duplicate)],
            (std::vector<std::string>{"10.77.1.1", "10.77.1.2", "10.77.1.3"}));
  EXPECT_EQ(s.otherSubnet, 1) << "only a listed camera counts";
  EXPECT_EQ(s.otherSubnetSamples, std::vector<std::string>{"192.168.0.10"});
  EXPECT_EQ(facts.sockets[0].otherSubnet, 0) << "no interface known: nothing to judge by";
}

}  // namespace
