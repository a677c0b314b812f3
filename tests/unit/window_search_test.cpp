// The list refresh, the version step, the interface slots and the worker's
// pass loop, driven through a recording window and a scripted clock.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "window/window_search.h"
#include "discovery/discovery_reply.h"
#include "discovery/search_plan.h"
#include "support/recording_window.h"
#include "support/scripted_search.h"

using namespace model;
using namespace camera;
using namespace discovery;

namespace {

using test_support::RecordingWindow;
using test_support::ScriptedSearchIo;

// The only message the search itself shows is the full table's, with the
// exclamation icon.
void ExpectOnlyExclamations(const RecordingWindow& window) {
  for (const MessageIcon icon : window.icons) EXPECT_EQ(icon, MessageIcon::Exclamation);
}

std::string Reply(const std::string& model, const std::string& address, int prefix) {
  return "system.id=" + model + "(" + address + "/" + std::to_string(prefix) + ")&200 OK\r\n";
}

// Stores a reply as if it came on the link from `sender`, by default from the
// address it names, as a camera's does.
void Store(DeviceTable& table, const std::string& datagram, const char* sender = nullptr) {
  const size_t open = datagram.find('('), slash = datagram.find('/');
  const std::string named =
      open < slash && slash != std::string::npos ? datagram.substr(open + 1, slash - open - 1) : "";
  const std::uint32_t from = inet_addr(sender != nullptr ? sender : named.c_str());
  ASSERT_EQ(StoreReply(table, datagram.data(), datagram.size(), from, model::SenderReach::OnLink), StoreResult::Stored)
      << datagram;
}

// Cameras that answer each row's version from a table, the rows asked noted.
CameraConversation Cameras(std::vector<int>& queried, const std::map<int, std::string>& versions,
                           std::vector<std::string>* log = nullptr) {
  return [&queried, &versions, log](const CameraTarget& target, const platform::StopToken*, std::string&, const char*,
                                    char* value, size_t capacity) -> const char* {
    queried.push_back(target.row);
    if (log) log->push_back("query " + std::to_string(target.row));
    if (const auto found = versions.find(target.row); found != versions.end())
      std::snprintf(value, capacity, "%s", found->second.c_str());
    return nullptr;
  };
}

class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override { dlg.windowCalls = &window; }
  void TearDown() override { ExpectOnlyExclamations(window); }
  void Refresh(bool queryVersions = false) {
    RefreshDeviceList(dlg, queryVersions, DialogSearchPlan(dlg, Cameras(queried, versions, &window.log)));
  }
  MainDialogState dlg;
  RecordingWindow window;
  std::map<int, std::string> versions;
  std::vector<int> queried;
};

TEST_F(RefreshTest, EmptyTableEmptiesTheStatusAndShowsNoRow) {
  dlg.m_rowCount = 7;
  Refresh();
  EXPECT_TRUE(window.rows.empty());
  EXPECT_EQ(dlg.m_rowCount, 0);
  EXPECT_EQ(window.status, "");
  for (ColumnSortState s : {dlg.m_sortModel, dlg.m_sortAddress, dlg.m_sortMask, dlg.m_sortVersion})
    EXPECT_EQ(s, SortNone);
}

TEST_F(RefreshTest, RowsShowNumberModelAddressMaskAndVersion) {
  Store(dlg.m_search.devices, Reply("TK-S10", "10.0.0.1", 24));
  Store(dlg.m_search.devices, Reply("TK-R353N", "10.0.0.2", 20));
  Store(dlg.m_search.devices, Reply("TK-G6", "10.0.0.3", 0));
  Store(dlg.m_search.devices, Reply("TK-P97", "10.0.0.4", 32));
  std::strcpy(dlg.m_search.devices.entries[1].versionParts[0], "1.00");
  std::strcpy(dlg.m_search.devices.entries[2].versionParts[0], "2.10");
  Refresh();
  ASSERT_EQ(window.rows.size(), 4u);
  const std::array<std::string, 5> expected[] = {
      {"001", "TK-S10", "10.0.0.1", "255.255.255.0", ""},
      {"002", "TK-R353N", "10.0.0.2", "255.255.240.0", "1.00/ / / "},
      {"003", "TK-G6", "10.0.0.3", "0.0.0.0", "2.10"},
      {"004", "TK-P97", "10.0.0.4", "255.255.255.255", ""},
  };
  for (int r = 0; r < 4; ++r) EXPECT_EQ(window.rows[r], expected[r]) << r;
  EXPECT_EQ(dlg.m_rowCount, 4);
  EXPECT_EQ(window.status, "Detected 4 products.");
}

TEST_F(RefreshTest, StatusLineInBothLanguages) {
  const struct {
    int cameras;
    UiLanguageIndex language;
    const char* status;
  } cases[] = {
      {1, kEnglish, "Detected 1 product."},
      {2, kEnglish, "Detected 2 products."},
      {1, kJapanese, "1台の機器を検出しました。"},
      {2, kJapanese, "2台の機器を検出しました。"},
  };
  for (const auto& c : cases) {
    MainDialogState state;
    RecordingWindow w;
    state.windowCalls = &w;
    state.UiLanguage = c.language;
    for (int i = 0; i < c.cameras; ++i)
      Store(state.m_search.devices, Reply("TK-S10", "10.0.0." + std::to_string(i + 1), 24));
    RefreshDeviceList(state, false, DialogSearchPlan(state));
    EXPECT_EQ(w.status, c.status);
    ExpectOnlyExclamations(w);
  }
}

TEST_F(RefreshTest, SecondRefreshOfAnUnchangedTableWritesNothing) {
  for (int i = 0; i < 30; ++i) Store(dlg.m_search.devices, Reply("TK-R353", "10.0.1." + std::to_string(i), 24));
  Refresh();
  const int writesAfterFirst = window.writes;
  EXPECT_GT(writesAfterFirst, 0);
  Refresh();
  EXPECT_EQ(window.writes, writesAfterFirst);
  // A camera that answered since: only its row and the status are written.
  Store(dlg.m_search.devices, Reply("TK-S10", "10.0.2.1", 16));
  Refresh();
  EXPECT_EQ(window.writes, writesAfterFirst + 2 /* insert + number */ + 3 /* model, address, mask */ + 1 /* status */);
  EXPECT_EQ(window.rows.back()[0], "031");
}

// Each row's changed first cells go to the window in one call (the worker
// waits once per row, not once per cell); the Version cell follows the
// version step in a call of its own, only when it has a text to change.
TEST_F(RefreshTest, EachRowsChangedCellsGoInOneWindowCall) {
  for (int i = 0; i < 3; ++i) Store(dlg.m_search.devices, Reply("TK-S10", "10.0.3." + std::to_string(i + 1), 24));
  Refresh();
  EXPECT_EQ(window.rowWrites, 3);
  EXPECT_EQ(window.writeCalls, 3 /* rows */ + 1 /* status */);
  // A camera renamed since: its row takes one call for its one cell.
  std::strcpy(dlg.m_search.devices.entries[1].model, "TK-S10X");
  Refresh();
  EXPECT_EQ(window.rowWrites, 4);
  EXPECT_EQ(window.writeCalls, 5);
  EXPECT_EQ(window.rows[1][kColumnModel], "TK-S10X");
  // A version: one call for the Version cell alone.
  std::strcpy(dlg.m_search.devices.entries[2].versionParts[0], "3.00");
  Refresh();
  EXPECT_EQ(window.rowWrites, 4);
  EXPECT_EQ(window.writeCalls, 6);
  EXPECT_EQ(window.rows[2][kColumnVersion], "3.00");
}

TEST_F(RefreshTest, VersionStepRunsBetweenTheFirstFourCellsAndTheVersionCell) {
  Store(dlg.m_search.devices, Reply("TK-S10", "10.0.0.1", 24));
  versions[0] = "3.1.0";
  Refresh(true);
  const auto& log = window.log;
  const auto query = std::find(log.begin(), log.end(), "query 0");
  ASSERT_NE(query, log.end());
  EXPECT_NE(std::find(log.begin(), query, "set 0,3"), query);
  EXPECT_NE(std::find(query, log.end(), "set 0,4"), log.end());
  EXPECT_EQ(window.rows[0][4], "3.1.0");
}

TEST_F(RefreshTest, FailedQueryTurnsTheStatusIntoTheFailureTextExceptForTkF4AndTkF6) {
  const struct {
    const char* model;
    bool versionFound;
    bool failureShown;
  } cases[] = {
      {"TK-S10", true, false},  {"TK-S10", false, true},  {"TK-F4", false, false},
      {"TK-F6Z", false, false}, {"TK-P311", false, true},
  };
  for (const auto& c : cases) {
    MainDialogState state;
    RecordingWindow w;
    state.windowCalls = &w;
    Store(state.m_search.devices, Reply(c.model, "10.0.0.1", 24));
    std::vector<int> asked;
    const std::map<int, std::string> found = {{0, "1.0"}};
    const std::map<int, std::string> none;
    RefreshDeviceList(state, true, DialogSearchPlan(state, Cameras(asked, c.versionFound ? found : none)));
    EXPECT_EQ(w.status, c.failureShown ? UiText(TXT_VERSION_FAILED, kEnglish) : "Detected 1 product.") << c.model;
    ExpectOnlyExclamations(w);
  }
}

TEST_F(RefreshTest, NoQueryAfterCancelButEarlierFailuresStillCount) {
  for (int i = 0; i < 4; ++i) Store(dlg.m_search.devices, Reply("TK-S10", "10.0.0." + std::to_string(i + 1), 24));
  versions[1] = "9.9";
  const CameraConversation cameras = Cameras(queried, versions);
  RefreshDeviceList(
      dlg, true,
      DialogSearchPlan(dlg,
                       [&](const CameraTarget& target, const platform::StopToken* stop, std::string& password,
                           const char* parameter, char* value, size_t capacity) -> const char* {
                         const char* failure = cameras(target, stop, password, parameter, value, capacity);
                         if (target.row == 1) dlg.m_stop.RequestCancel();  // Cancel clicked during the second query
                         return failure;
                       }));
  EXPECT_EQ(queried, (std::vector<int>{0, 1}));
  EXPECT_EQ(window.status, UiText(TXT_VERSION_FAILED, kEnglish));  // camera 0 failed before the cancel
}

TEST_F(RefreshTest, WithoutQueryVersionsNothingIsAsked) {
  Store(dlg.m_search.devices, Reply("TK-S10", "10.0.0.1", 24));
  Refresh(false);
  EXPECT_TRUE(queried.empty());
  EXPECT_EQ(window.rows[0][4], "");
}

// --- Interface slots -------------------------------------------------------

platform::Ipv4AddressRow Row(unsigned index, const char* address) {
  platform::Ipv4AddressRow row{index, {}};
  inet_pton(AF_INET, address, &row.address);
  return row;
}

TEST(EnumerateNics, SlotsFromTheAddressTable) {
  const struct {
    const char* name;
    std::vector<platform::Ipv4AddressRow> table;
    NicEntry slot0, slot1;
  } cases[] = {
      {"single row", {Row(2, "10.0.0.1")}, {2, "10.0.0.1"}, {0, ""}},
      {"loopback first", {Row(1, "127.0.0.1"), Row(2, "10.0.0.1")}, {1, "127.0.0.1"}, {2, "10.0.0.1"}},
      {"second address of the first interface passed over",
       {Row(2, "10.0.0.1"), Row(2, "10.0.0.9"), Row(3, "10.1.0.1")},
       {2, "10.0.0.1"},
       {3, "10.1.0.1"}},
      {"one interface with two addresses", {Row(2, "10.0.0.1"), Row(2, "10.0.0.9")}, {2, "10.0.0.1"}, {0, ""}},
      {"at most two", {Row(2, "10.0.0.1"), Row(3, "10.1.0.1"), Row(4, "10.2.0.1")}, {2, "10.0.0.1"}, {3, "10.1.0.1"}},
      {"0.0.0.0 recorded like any other", {Row(5, "0.0.0.0")}, {5, "0.0.0.0"}, {0, ""}},
      {"empty table", {}, {0, ""}, {0, ""}},
  };
  for (const auto& c : cases) {
    SearchState state{};
    std::strcpy(state.nics[1].address, "stale");
    state.nics[1].ifIndex = 9;
    EnumerateNics(state, &c.table);
    EXPECT_EQ(state.nics[0].ifIndex, c.slot0.ifIndex) << c.name;
    EXPECT_STREQ(state.nics[0].address, c.slot0.address) << c.name;
    EXPECT_EQ(state.nics[1].ifIndex, c.slot1.ifIndex) << c.name;
    EXPECT_STREQ(state.nics[1].address, c.slot1.address) << c.name;
  }
}

TEST(EnumerateNics, UnreadableTableLeavesBothSlotsEmpty) {
  SearchState state{};
  state.nics[0] = {4, "10.0.0.1"};
  EnumerateNics(state, nullptr);
  EXPECT_EQ(state.nics[0].ifIndex, 0u);
  EXPECT_STREQ(state.nics[0].address, "");
}

// --- The pass loop -----------------------------------------------------------

class RunSearchTest : public ::testing::Test {
 protected:
  void SetUp() override { dlg.windowCalls = &window; }
  void TearDown() override { ExpectOnlyExclamations(window); }
  void Run(ScriptedSearchIo& io) { RunWindowSearch(dlg, io, DialogSearchPlan(dlg, Cameras(queried, versions))); }
  MainDialogState dlg;
  RecordingWindow window;
  std::map<int, std::string> versions;
  std::vector<int> queried;
};

TEST_F(RunSearchTest, ThreeBurstsMoreThanASecondApartThenTheEndASecondAfterTheThird) {
  for (int start : {0, 12345, 59500, 59990}) {
    MainDialogState state;
    RecordingWindow w;
    state.windowCalls = &w;
    ScriptedSearchIo io(start);
    RunWindowSearch(state, io, DialogSearchPlan(state));
    ASSERT_EQ(io.bursts.size(), 3u) << start;
    EXPECT_EQ(io.bursts[0], 0);
    EXPECT_GT(io.bursts[1] - io.bursts[0], 1000) << start;
    EXPECT_LE(io.bursts[1] - io.bursts[0], 1011) << start;
    EXPECT_GT(io.bursts[2] - io.bursts[1], 1000) << start;
    EXPECT_EQ(io.burstTraced, (std::vector<bool>{true, false, false}));
    // The end: the first pass more than 1000 ms after the third burst.
    EXPECT_GT(io.closedAt - io.bursts[2], 1000) << start;
    EXPECT_LE(io.closedAt - io.bursts[2], 1011 + 11) << start;
    EXPECT_EQ(w.controls, (std::vector<bool>{false}));
    ExpectOnlyExclamations(w);
  }
}

TEST_F(RunSearchTest, RepliesOnEverySocketLandInTheTableAndTheList) {
  ScriptedSearchIo io(30000);
  io.queues[0].push_back({5, Reply("TK-S10", "10.0.0.1", 24)});
  io.queues[1].push_back({5, Reply("TK-G6", "10.0.0.2", 24)});
  io.queues[2].push_back({1500, Reply("TK-P97", "10.1.0.2", 16)});
  io.queues[1].push_back({1500, "garbage"});
  io.queues[0].push_back({2500, Reply("TK-S10", "10.0.0.1", 24)});  // a repeat
  Run(io);
  ASSERT_EQ(window.rows.size(), 3u);
  EXPECT_EQ(window.rows[2][1], "TK-P97");
  EXPECT_EQ(window.status, "Detected 3 products.");
  EXPECT_TRUE(queried.empty());  // no password typed
}

TEST_F(RunSearchTest, PasswordMakesTheFinalRefreshQueryVersions) {
  dlg.m_adminPassword.Set("secret");
  ScriptedSearchIo io(0);
  io.queues[0].push_back({5, Reply("TK-S10", "10.0.0.1", 24), "10.0.0.1"});
  io.queues[0].push_back({5, Reply("TK-S10", "10.0.0.2", 24), "10.0.0.2"});
  Run(io);
  EXPECT_EQ(queried, (std::vector<int>{0, 1}));
}

TEST_F(RunSearchTest, CancelEndsAfterThePassWithoutVersionQueries) {
  dlg.m_adminPassword.Set("secret");
  ScriptedSearchIo io(0);
  io.queues[0].push_back({5, Reply("TK-S10", "10.0.0.1", 24)});
  // Cancel arrives while the loop runs: the fake's sleep sets it at 700 ms.
  struct CancellingIo : ScriptedSearchIo {
    explicit CancellingIo(platform::StopToken& s) : ScriptedSearchIo(0), stop(s) {}
    void WaitForNextPass(int ms) override {
      ScriptedSearchIo::WaitForNextPass(ms);
      if (elapsed >= 700) stop.RequestCancel();
    }
    platform::StopToken& stop;
  } cancelling(dlg.m_stop);
  cancelling.queues = io.queues;
  Run(cancelling);
  EXPECT_EQ(cancelling.bursts.size(), 1u);
  EXPECT_LT(cancelling.closedAt, 730);
  EXPECT_TRUE(queried.empty());
  EXPECT_EQ(window.rows.size(), 1u);  // the final refresh still ran
}

// Cancel is enabled by the Search click, which clears the flag; a Cancel or
// a close that comes before the worker has made its first pass must end the
// search after that pass (the worker itself never clears the flag).
TEST_F(RunSearchTest, CancelOrCloseBeforeTheWorkerStartsEndsTheSearchAfterThePass) {
  for (const bool closing : {false, true}) {
    MainDialogState state;
    RecordingWindow w;
    state.windowCalls = &w;
    state.m_stop.RequestCancel();
    if (closing) state.m_stop.BeginClosing();
    ScriptedSearchIo io(0);
    RunWindowSearch(state, io, DialogSearchPlan(state));
    EXPECT_EQ(io.bursts.size(), 1u) << closing;
    EXPECT_LT(io.closedAt, 30) << closing;
    EXPECT_EQ(w.controls, (std::vector<bool>{false}));
    ExpectOnlyExclamations(w);
  }
}

// Each pass drains every socket: a flood of junk in front of a reply does
// not keep the reply from being read, and the sender of each stored reply
// stays beside its entry.
TEST_F(RunSearchTest, AFloodOfJunkHidesNoReplyAndSendersAreKept) {
  ScriptedSearchIo io(0);
  for (int i = 0; i < 3000; ++i) io.queues[0].push_back({5, i % 2 ? "junk" : std::string(1, '\0'), "10.0.9.9"});
  io.queues[0].push_back({5, Reply("TK-S10", "10.0.0.1", 24), "10.0.0.1"});
  for (int i = 0; i < 3000; ++i) io.queues[1].push_back({5, "system.id=x(10.0.0.3/33)&200 OK\r\n", "10.0.9.9"});
  io.queues[1].push_back({5, Reply("TK-G6", "10.0.0.2", 24), "10.0.0.2"});
  io.queues[2].push_back({5, Reply("TK-S10", "203.0.113.7", 16), "10.0.9.9"});
  Run(io);
  ASSERT_EQ(window.rows.size(), 3u);
  const DeviceEntry* entries = dlg.m_search.devices.entries;
  const struct {
    int index;
    const char* address;
    const char* sender;
  } expected[] = {{0, "203.0.113.7", "10.0.9.9"}, {1, "10.0.0.1", "10.0.0.1"}, {2, "10.0.0.2", "10.0.0.2"}};
  for (const auto& e : expected) {
    EXPECT_STREQ(entries[e.index].ipAddress, e.address);
    EXPECT_EQ(entries[e.index].senderAddress, inet_addr(e.sender)) << e.address;
  }
  EXPECT_TRUE(io.queues[0].empty());
}

// An endless flood still lets the loop keep its clock: each socket gives at
// most the pass's budget, and the search ends on time.
TEST_F(RunSearchTest, ReceivesPerPassAreBounded) {
  struct EndlessIo : ScriptedSearchIo {
    EndlessIo() : ScriptedSearchIo(0) {}
    Received Receive(int socket, char* buffer, Arrival&) override {
      ++receives[{socket, passes}];
      buffer[0] = 'x';
      return {ReceiveStatus::Datagram, 1};
    }
  } io;
  Run(io);
  EXPECT_EQ(io.bursts.size(), 3u);
  EXPECT_LE(io.closedAt, 2 * 1011 + 1011 + 11);
  for (const auto& [key, count] : io.receives) EXPECT_EQ(count, kMaxReceivesPerPass);
}

TEST_F(RunSearchTest, FullTableShowsTheMessageForEveryDatagramOfThePassAndEnds) {
  for (int i = 0; i < kMaxDevices; ++i) {
    const std::string address = "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    Store(dlg.m_search.devices, Reply("TK-S10", address, 24), address.c_str());
  }
  ScriptedSearchIo io(0);
  io.queues[0].push_back({50, Reply("TK-S10", "10.8.0.1", 24)});
  io.queues[1].push_back({50, Reply("TK-S10", "10.9.0.1", 24)});  // a repeat meets the full table too
  io.queues[2].push_back({50, "not a reply"});
  io.queues[0].push_back({50, Reply("TK-S10", "10.8.0.2", 24)});  // next pass: never read
  Run(io);
  EXPECT_EQ(window.messages.size(), 3u);
  EXPECT_EQ(window.messages[0], UiText(TXT_LIST_FULL, kEnglish));
  EXPECT_LT(io.closedAt, 100);
  EXPECT_EQ(io.queues[0].size(), 1u);
  EXPECT_EQ(window.rows.size(), 255u);
  EXPECT_EQ(window.rows.back()[0], "255");
}

// One host fills the table with replies that name other addresses before the
// cameras answer: the search goes on without the list-full message, and each
// camera that answers itself takes the place of the latest such entry.
TEST_F(RunSearchTest, RepliesNamingOtherAddressesCannotCrowdOutTheCameras) {
  ScriptedSearchIo io(0);
  for (int i = 0; i < kMaxDevices + 20; ++i)
    io.queues[0].push_back(
        {5, Reply("TK-S10", "10.66." + std::to_string(i / 200) + "." + std::to_string(i % 200), 24), "10.0.0.66"});
  for (int i = 0; i < 20; ++i) {
    const std::string camera = "10.0.0." + std::to_string(100 + i);
    io.queues[1].push_back({1500, Reply("TK-G6", camera, 24), camera});
  }
  // A forged reply that names a camera's address in the list holds no place.
  io.queues[2].push_back({2500, Reply("TK-G6", "10.0.0.100", 24), "10.0.0.66"});
  Run(io);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_GT(io.closedAt, 3000);  // the whole search ran
  const DeviceTable& table = dlg.m_search.devices;
  int cameras = 0;
  for (const DeviceEntry& e : table.entries) cameras += IsAnsweringAddress(e) ? 1 : 0;
  EXPECT_EQ(cameras, 20);
  // The latest forged entries gave their places, the earliest stayed.
  EXPECT_STREQ(table.entries[0].ipAddress, "10.66.0.0");
  EXPECT_STREQ(table.entries[kMaxDevices - 1].ipAddress, "10.0.0.100");
  EXPECT_STREQ(table.entries[kMaxDevices - 20].ipAddress, "10.0.0.119");
}

}  // namespace
