// The version queries over several cameras at once: the same values as one
// by one, each camera's exchanges in the window's order, the reports in list
// order, cameras really asked side by side, Cancel, and the camera whose
// reply named another address.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/version_collection.h"
#include "discovery/discovery_reply.h"

using namespace model;

using namespace discovery;

namespace {

using namespace camera;

void Store(DeviceTable& table, const std::string& model, const std::string& address, const char* sender = nullptr) {
  const std::string reply = "system.id=" + model + "(" + address + "/16)&200 OK\r\n";
  in_addr from{};
  inet_pton(AF_INET, sender ? sender : address.c_str(), &from);
  ASSERT_EQ(StoreReply(table, reply.data(), reply.size(), from.s_addr), StoreResult::Stored);
}

// Twelve cameras of several families; camera 4 is refused (a report), camera
// 7 answers nothing.
void Fill(DeviceTable& table) {
  const char* models[] = {"TK-S10", "TK-R353N", "TK-P97", "TK-R353",  "TK-S10", "TK-F4",
                          "TK-G6",  "TK-S10",   "TK-P87", "TK-R353N", "TK-S10", "TK-P311"};
  for (int i = 0; i < 12; ++i) Store(table, models[i], "10.77.1." + std::to_string(i + 1));
}

// A camera as a function of its address and the parameter asked.
class FakeCameras {
 public:
  // A refused connection's report names the parameter in place of an error.
  CameraExchange Call() {
    return [this](const CameraTarget& target, const char* parameter, char* value,
                  size_t capacity) -> std::optional<ConnectionReport> {
      {
        std::lock_guard<std::mutex> lock(mutex);
        log[target.row].push_back(parameter);
      }
      if (hold) hold(target.row);
      if (target.row == 4) return ConnectionReport{parameter, target.row, target.model, target.ipAddress};
      if (target.row == 7 || target.model == "TK-P311") return std::nullopt;
      std::string answer = std::string(parameter) == "system.mode" ? (target.row == 1 ? "TK-R353YKP" : "TK-R353N")
                                                                   : "v" + std::to_string(target.row);
      std::snprintf(value, capacity, "%s", answer.c_str());
      return std::nullopt;
    };
  }
  std::mutex mutex;
  std::map<int, std::vector<std::string>> log;
  std::function<void(int row)> hold;
};

struct Outcome {
  std::vector<std::string> cells;
  std::vector<std::pair<int, std::string>> reports;
  VersionResult result;
  std::map<int, std::vector<std::string>> log;
};

Outcome Collect(int jobs, std::function<void(int)> hold = nullptr) {
  DeviceTable table{};
  Fill(table);
  FakeCameras cameras;
  cameras.hold = std::move(hold);
  Outcome out;
  ParallelQueries run;
  run.jobs = jobs;
  run.reportsInOrder = [&out](int row, const std::vector<ConnectionReport>& reports) {
    for (const auto& r : reports)
      out.reports.push_back({row, "refused " + std::to_string(r.row + 1) + " " + r.errorName});
    if (reports.empty()) out.reports.push_back({row, ""});
  };
  out.result = QueryVersionsInParallel(table, 12, {cameras.Call(), nullptr, nullptr, nullptr}, run);
  for (int i = 0; i < 12; ++i)
    out.cells.push_back(std::string(table.entries[i].model) + "|" + table.entries[i].versionParts[0] + "|" +
                        table.entries[i].versionParts[1] + "|" + table.entries[i].versionParts[3]);
  out.log = cameras.log;
  return out;
}

TEST(VersionCollection, ParallelGivesWhatOneByOneGives) {
  const Outcome one = Collect(1);
  for (const int jobs : {2, 5, 16, 255}) {
    const Outcome many = Collect(jobs);
    EXPECT_EQ(many.cells, one.cells) << jobs;
    EXPECT_EQ(many.reports, one.reports) << jobs;
    EXPECT_EQ(many.log, one.log) << jobs;
    EXPECT_EQ(many.result.failed, one.result.failed);
    EXPECT_EQ(many.result.failures, one.result.failures);
  }
  EXPECT_EQ(one.cells[1], "TK-R353YKP|v1|v1|v1") << "the mode renames the camera";
  EXPECT_EQ(one.cells[9], "TK-R353N|v9|v9|v9");
  EXPECT_EQ(one.log.at(1), (std::vector<std::string>{"system.software.revision(net)", "system.software.revision(sys)",
                                                     "system.software.revision(cam)", "system.software.revision(lens)",
                                                     "system.mode"}));
  EXPECT_EQ(one.log.at(2), std::vector<std::string>{"GetVersion.cgi"});
  EXPECT_EQ(one.log.at(0), std::vector<std::string>{"system.software.revision"});
  EXPECT_EQ(one.result.asked, 12);
  EXPECT_EQ(one.result.failures, 3) << "refused, silent and the TK-P311";
  EXPECT_TRUE(one.result.failed);
}

// Camera 0 waits until camera 11 is done: its reports (and every later
// camera's) still come after camera 0's, in list order.
TEST(VersionCollection, ReportsComeInListOrderWhateverFinishesFirst) {
  std::mutex mutex;
  std::condition_variable cv;
  bool lastDone = false;
  const Outcome out = Collect(16, [&](int row) {
    std::unique_lock<std::mutex> lock(mutex);
    if (row == 11) {
      lastDone = true;
      cv.notify_all();
    } else if (row == 0) {
      cv.wait_for(lock, std::chrono::seconds(20), [&] { return lastDone; });
    }
  });
  ASSERT_TRUE(lastDone);
  std::vector<int> rows;
  for (const auto& r : out.reports) rows.push_back(r.first);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
  EXPECT_EQ(rows.size(), 12u);
}

// With N jobs, N cameras are in their exchanges at the same time; with one
// job, never two.
TEST(VersionCollection, CamerasAreAskedSideBySide) {
  for (const int jobs : {1, 4}) {
    std::mutex mutex;
    std::condition_variable cv;
    int inFlight = 0, most = 0;
    Collect(jobs, [&](int) {
      std::unique_lock<std::mutex> lock(mutex);
      most = std::max(most, ++inFlight);
      cv.notify_all();
      // Wait for the others of this round (bounded: a stuck run ends).
      cv.wait_for(lock, std::chrono::milliseconds(jobs == 1 ? 0 : 5000), [&] { return most >= jobs; });
      --inFlight;
    });
    EXPECT_EQ(most, jobs);
  }
}

TEST(VersionCollection, CancelStartsNoFurtherExchange) {
  DeviceTable table{};
  Fill(table);
  FakeCameras cameras;
  std::atomic<bool> cancel{false};
  // Cancel in camera 1's second exchange.
  cameras.hold = [&](int row) {
    if (row == 1 && cameras.log[1].size() == 2) cancel = true;
  };
  ParallelQueries run;
  run.jobs = 1;
  const VersionResult result =
      QueryVersionsInParallel(table, 12, {cameras.Call(), [&cancel] { return cancel.load(); }, nullptr, nullptr}, run);
  EXPECT_EQ(cameras.log.size(), 2u) << "no camera after the cancel";
  EXPECT_EQ(cameras.log[1].size(), 2u) << "no exchange after the cancel";
  EXPECT_EQ(result.asked, 2);
  EXPECT_STREQ(table.entries[5].versionParts[0], "");
}

// A camera whose further exchanges are not allowed (norva-discover's camera
// that refused the password) is asked nothing more; the others go on.
TEST(VersionCollection, ACameraMayBeAskedNothingMore) {
  DeviceTable table{};
  Fill(table);
  FakeCameras cameras;
  VersionQuery query;
  query.exchange = cameras.Call();
  query.mayAskCamera = [&cameras](int row) {
    std::lock_guard<std::mutex> lock(cameras.mutex);
    return row != 1 || cameras.log[1].empty();
  };
  ParallelQueries run;
  run.jobs = 4;
  QueryVersionsInParallel(table, 12, query, run);
  EXPECT_EQ(cameras.log[1], std::vector<std::string>{"system.software.revision(net)"}) << "the TK-R353N's first only";
  EXPECT_EQ(cameras.log[9].size(), 5u) << "another TK-R353N's whole series";
  EXPECT_EQ(cameras.log.size(), 12u);
}

// A camera whose reply named another address than it came from gets no
// connection: the real exchange does not even read the password for it.  It
// counts as a failed query and shows no report.
TEST(VersionCollection, AReplyFromAnotherAddressGetsNoConnection) {
  DeviceTable table{};
  Store(table, "TK-S10", "203.0.113.7", "10.77.1.9");
  std::atomic<int> passwordReads{0};
  CameraAccess access;
  access.readPassword = [&] {
    ++passwordReads;
    return std::string("secret");
  };
  std::vector<ConnectionReport> reports;
  VersionQuery query;
  query.exchange = [&access](const CameraTarget& target, const char* parameter, char* value, size_t capacity) {
    return QueryCamera(target, access, parameter, value, capacity);
  };
  ParallelQueries run;
  run.reportsInOrder = [&](int, const std::vector<ConnectionReport>& r) {
    reports.insert(reports.end(), r.begin(), r.end());
  };
  const VersionResult result = QueryVersionsInParallel(table, 1, query, run);
  EXPECT_EQ(passwordReads.load(), 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(result.unverified, 1);
  EXPECT_TRUE(result.failed);
}

// The window's way: one job on the calling thread, each row between its two
// steps, in list order; a cancel stops the queries but not the steps, and a
// row without a camera is not asked.
TEST(VersionCollection, OnTheCallingThreadEachRowBetweenItsSteps) {
  DeviceTable table{};
  for (int i = 0; i < 3; ++i) Store(table, "TK-S10", "10.77.1." + std::to_string(i + 1));
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::string> order;
  bool elsewhere = false;
  bool cancel = false;
  VersionQuery query;
  RowSteps run;
  query.cancelled = [&] { return cancel; };
  const auto note = [&](const std::string& what, int row) {
    order.push_back(what + std::to_string(row));
    elsewhere = elsewhere || std::this_thread::get_id() != caller;
  };
  run.beforeQuery = [&](int row) { note("cells", row); };
  query.exchange = [&](const CameraTarget& target, const char*, char* value,
                       size_t capacity) -> std::optional<ConnectionReport> {
    note("query", target.row);
    if (target.row == 1) cancel = true;
    if (target.row != 0) std::snprintf(value, capacity, "1.0");  // row 0 finds no version
    return std::nullopt;
  };
  run.afterQuery = [&](int row) { note("version", row); };
  const VersionResult result = QueryVersionsInTurn(table, 4, query, run);
  EXPECT_EQ(order, (std::vector<std::string>{"cells0", "query0", "version0", "cells1", "query1", "version1", "cells2",
                                             "version2", "cells3", "version3"}));
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(result.asked, 2);
  EXPECT_EQ(result.failures, 1);
  EXPECT_TRUE(result.failed) << "a TK-S10 is no TK-F4 or TK-F6: its failure counts";
}

}  // namespace
