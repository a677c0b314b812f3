// The window's firmware version query and the batch auto focus command, with
// the conversation with the camera replaced by a recorder that answers from
// a table.
#include "camera/firmware_version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "camera/batch_auto_focus.h"
#include "support/device_entries.h"

using namespace model;

using namespace camera;

namespace {

using test_support::WindowedState;

// One exchange as the query requested it. The fields are copies, so they can be checked after the
// query has returned.
struct Asked {
  int deviceIndex;
  std::string parameter;
  // The size the query states for its value buffer, which shows whether it passed the 16-byte or
  // the 24-byte one.
  size_t capacity;
};

// Answers each parameter from `answers`; a parameter without an answer
// leaves the value buffer as it was.
struct RecordingExchange {
  // Looked up by the whole parameter text, so "system.software.revision" does not answer
  // "system.software.revision(net)".
  std::map<std::string, std::string> answers;
  std::vector<Asked> asked;

  // The returned callable holds a pointer to this recorder, so the recorder must outlive the query
  // that uses it. The request is logged before the lookup, which means unanswered parameters are
  // recorded too. Both paths return nullptr, so the untouched buffer is the only sign that no
  // answer came.
  CameraConversation Get() {
    return [this](const CameraTarget& target, const platform::StopToken*, std::string&, const char* parameter, char* value,
                  size_t capacity) -> const char* {
      asked.push_back({target.row, parameter, capacity});
      const auto found = answers.find(parameter);
      if (found == answers.end()) return nullptr;
      // strncpy adds no terminator when the answer fills the space, hence the explicit zero in the
      // last byte. With a capacity of 16, at most 15 characters of an answer arrive.
      std::strncpy(value, found->second.c_str(), capacity - 1);
      value[capacity - 1] = '\0';
      return nullptr;
    };
  }
  std::vector<std::string> Parameters() const {
    std::vector<std::string> parameters;
    for (const Asked& a : asked) parameters.push_back(a.parameter);
    return parameters;
  }
};

// The order matters twice: the tests compare the sequence of requests element by element, and net,
// sys, cam and lens fill versionParts 0 to 3 in this order.
const std::vector<std::string> kFourRevisions = {"system.software.revision(net)", "system.software.revision(sys)",
                                                 "system.software.revision(cam)", "system.software.revision(lens)"};

std::vector<std::string> FourRevisionsAnd(const char* more) {
  std::vector<std::string> all = kFourRevisions;
  all.push_back(more);
  return all;
}

// Covers which parameters a model name leads to, their order and the buffer size passed with each.
TEST(QueryFirmwareVersion, ParametersAskedByModel) {
  const struct {
    const char* model;
    std::vector<std::string> parameters;
  } cases[] = {
      {"TK-S10", {"system.software.revision"}},
      {"TK-G6", {"system.software.revision"}},
      {"TK-F6", {"system.software.revision"}},
      {"TK-P491", {"system.software.revision"}},
      {"TK-G6-P97", {"system.software.revision"}},
      {"TK-P97", {"GetVersion.cgi"}},
      {"TK-P87", {"GetVersion.cgi"}},
      {"TK-P311", {"GetVersion.cgi"}},
      {"TK-L9Z", {"GetVersion.cgi"}},
      {"TK-R353", kFourRevisions},
      {"TK-R351", kFourRevisions},
      {"TK-R353YKP", kFourRevisions},
      {"TK-R35", kFourRevisions},
      {"TK-R353N", FourRevisionsAnd("system.mode")},
      {"TK-R353NZ", FourRevisionsAnd("system.mode")},
      // The family test comes first: a TK-R35 that also names a plain model.
      {"TK-R35-P97", kFourRevisions},
  };
  for (const auto& c : cases) {
    WindowedState fixture;
    fixture.AddCamera(7, c.model, "10.0.0.7");
    // No answers are set, so every exchange leaves its buffer alone. The full lists are still
    // expected: a revision that stays unanswered must not end the sequence.
    RecordingExchange exchange;
    fixture.QueryFirmwareVersion(7, exchange.Get());
    EXPECT_EQ(exchange.Parameters(), c.parameters) << c.model;
    for (const Asked& a : exchange.asked) {
      EXPECT_EQ(a.deviceIndex, 7);
      EXPECT_EQ(a.capacity, a.parameter == "system.mode" ? 24u : 16u) << a.parameter;
    }
  }
}

// The result depends on the first part alone. A TK-R351 answering only net gives true, while a
// TK-R353 answering only lens gives false, although its fourth part is still stored.
TEST(QueryFirmwareVersion, PartsAndResult) {
  const struct {
    const char* what;
    const char* model;
    std::map<std::string, std::string> answers;
    bool result;
    // Models with a single version use only the first element; the other three must stay empty.
    const char* parts[4];
  } cases[] = {
      {"one version", "TK-S10", {{"system.software.revision", "1.10"}}, true, {"1.10", "", "", ""}},
      {"plain version", "TK-P97", {{"GetVersion.cgi", "1.2.3"}}, true, {"1.2.3", "", "", ""}},
      {"no answer", "TK-S10", {}, false, {"", "", "", ""}},
      {"TK-P311 never gets one", "TK-P311", {}, false, {"", "", "", ""}},
      {"four revisions",
       "TK-R353",
       {{"system.software.revision(net)", "n1"},
        {"system.software.revision(sys)", "s2"},
        {"system.software.revision(cam)", "c3"},
        {"system.software.revision(lens)", "l4"}},
       true,
       {"n1", "s2", "c3", "l4"}},
      {"net revision only", "TK-R351", {{"system.software.revision(net)", "n1"}}, true, {"n1", "", "", ""}},
      {"lens revision only", "TK-R353", {{"system.software.revision(lens)", "l4"}}, false, {"", "", "", "l4"}},
  };
  for (const auto& c : cases) {
    WindowedState fixture;
    DeviceEntry& entry = fixture.AddCamera(0, c.model, "10.0.0.1");
    RecordingExchange exchange;
    exchange.answers = c.answers;
    EXPECT_EQ(fixture.QueryFirmwareVersion(0, exchange.Get()), c.result) << c.what;
    for (int part = 0; part < 4; ++part) EXPECT_STREQ(entry.versionParts[part], c.parts[part]) << c.what << part;
    // None of these models is asked for system.mode, so neither the stored name nor the table cell
    // may change.
    EXPECT_STREQ(entry.model, c.model) << c.what;
    EXPECT_TRUE(fixture.window.cellWrites.empty()) << c.what;
  }
}

// The mode must equal TK-R353YKP in full and in case. A longer name that begins with it, or the
// same name in lower case, leaves the model alone.
TEST(QueryFirmwareVersion, ModeRenamesOnlyOnAnExactMatch) {
  const struct {
    const char* model;
    const char* mode;  // nullptr: no answer
    const char* modelAfter;
  } cases[] = {
      {"TK-R353N", "TK-R353YKP", "TK-R353YKP"}, {"TK-R353NZ", "TK-R353YKP", "TK-R353YKP"},
      {"TK-R353N", "TK-R353YKPX", "TK-R353N"},  {"TK-R353N", "tk-r353ykp", "TK-R353N"},
      {"TK-R353N", "TK-R353N", "TK-R353N"},     {"TK-R353N", nullptr, "TK-R353N"},
      {"TK-R353", "TK-R353YKP", "TK-R353"},  // not asked at all
  };
  for (const auto& c : cases) {
    WindowedState fixture;
    DeviceEntry& entry = fixture.AddCamera(254, c.model, "10.0.0.254");
    RecordingExchange exchange;
    // Answering the net revision makes the query succeed in every case, so the result checked
    // below does not depend on whether the mode was answered or matched.
    exchange.answers["system.software.revision(net)"] = "1.0";
    if (c.mode) exchange.answers["system.mode"] = c.mode;
    EXPECT_TRUE(fixture.QueryFirmwareVersion(254, exchange.Get()));
    EXPECT_STREQ(entry.model, c.modelAfter) << c.model << " " << (c.mode ? c.mode : "-");
    const bool renamed = std::strcmp(c.modelAfter, c.model) != 0;
    // ASSERT rather than EXPECT, because indexing cellWrites[0] below is only valid if the write
    // took place.
    ASSERT_EQ(fixture.window.cellWrites.size(), renamed ? 1u : 0u);
    if (renamed) {
      EXPECT_EQ(fixture.window.cellWrites[0].row, 254);
      EXPECT_EQ(fixture.window.cellWrites[0].column, 1);
      EXPECT_EQ(fixture.window.cellWrites[0].text, "TK-R353YKP");
    }
  }
}

// The old name has 29 characters, the new one 10. Copying just the new string and its terminator
// would leave old characters from index 11 on, which a string comparison cannot see, so the loop
// checks every byte from index 10 to the end of the array.
TEST(QueryFirmwareVersion, RenameLeavesNoTraceOfTheLongerName) {
  WindowedState fixture;
  DeviceEntry& entry = fixture.AddCamera(0, "TK-R353N-EXTENDED-NAME-123456", "10.0.0.1");
  RecordingExchange exchange;
  // Only the mode is answered here, so the rename has to happen even when no revision arrived.
  exchange.answers["system.mode"] = "TK-R353YKP";
  fixture.QueryFirmwareVersion(0, exchange.Get());
  EXPECT_STREQ(entry.model, "TK-R353YKP");
  for (size_t i = std::strlen("TK-R353YKP"); i < sizeof entry.model; ++i) EXPECT_EQ(entry.model[i], '\0') << i;
}

// --- Batch auto focus --------------------------------------------------------

struct BatchRecorder {
  std::vector<int> selected;  // the selected rows, ascending
  // All three callbacks write to this one log, so a test can check their order relative to each
  // other.
  std::vector<std::string> calls;
  // Kept to compare the addresses with each other; the contents are logged at the time of the
  // call.
  std::vector<char*> buffers;

  BatchAutoFocusCalls Calls() {
    BatchAutoFocusCalls calls_;
    // Finds the first selected row strictly after start, or -1 when none is left. With rows 0 and
    // 254, a start of -1 gives 0, 0 gives 254, and 254 gives -1, so starting at -1 is what lets
    // row 0 be found.
    calls_.nextSelectedRow = [this](int start) {
      calls.push_back("next " + std::to_string(start));
      for (int row : selected)
        if (row > start) return row;
      return -1;
    };
    calls_.updateData = [this] { calls.push_back("update"); };
    calls_.exchange = [this](const CameraTarget& target, const char* parameter, char* value,
                             size_t capacity) -> std::optional<ConnectionReport> {
      // The buffer's text is logged before it is overwritten, so each entry shows what the
      // previous exchange left behind. The buffer must therefore hold a terminated string on
      // entry, including the first time.
      calls.push_back("query " + std::to_string(target.row) + " " + parameter + " " + std::to_string(capacity) + " [" +
                      value + "]");
      buffers.push_back(value);
      std::strcpy(value, "answer");  // what a camera left there is never cleared again
      return std::nullopt;
    };
    return calls_;
  }
};

// An update follows every row lookup, including the one that returns -1, so n selected rows give n
// exchanges and n + 1 updates. An empty selection still gives one update.
TEST(RunBatchAutoFocus, OneExchangePerSelectedRowAndOneMoreUpdate) {
  const struct {
    std::vector<int> selected;
    std::vector<std::string> calls;
  } cases[] = {
      {{}, {"next -1", "update"}},
      {{3}, {"next -1", "update", "query 3 camera.focus=op_auto 1024 []", "next 3", "update"}},
      {{0, 254},
       {"next -1", "update", "query 0 camera.focus=op_auto 1024 []", "next 0", "update",
        "query 254 camera.focus=op_auto 1024 [answer]", "next 254", "update"}},
  };
  for (const auto& c : cases) {
    // This test adds no camera to the table: the exchanges are expected from the selection alone.
    WindowedState fixture;
    BatchRecorder recorder;
    recorder.selected = c.selected;
    RunBatchAutoFocus(fixture.dlg->m_search.devices, recorder.Calls());
    EXPECT_EQ(recorder.calls, c.calls);
    // Only the case with two selected rows records two buffers. Both must be the same one, which
    // is why its second query logs [answer].
    if (recorder.buffers.size() == 2) {
      EXPECT_EQ(recorder.buffers[0], recorder.buffers[1]);
    }
    EXPECT_TRUE(fixture.window.messages.empty());
  }
}

// Cancel and closing are looked at before every exchange: a click during
// the first of five exchanges leaves the other four unasked.
TEST(QueryFirmwareVersion, NoExchangeStartsAfterCancelOrClosing) {
  for (const bool closing : {false, true}) {
    WindowedState fixture;
    // A TK-R353N is asked for four revisions and then its mode, which gives the five exchanges
    // needed here.
    fixture.AddCamera(0, "TK-R353N", "10.0.0.1");
    int exchanges = 0;
    fixture.QueryFirmwareVersion(
        0, [&](const CameraTarget&, const platform::StopToken*, std::string&, const char*, char*, size_t) -> const char* {
          // The stop is raised from inside the first exchange, which then returns just as an
          // ordinary one does. Nothing in its return value tells the query to end, so only the
          // check before the second exchange can keep the count at 1.
          ++exchanges;
          if (closing)
            fixture.dlg->m_stop.BeginClosing();
          else
            fixture.dlg->m_stop.RequestCancel();
          return nullptr;
        });
    EXPECT_EQ(exchanges, 1) << closing;
  }
}

}  // namespace
