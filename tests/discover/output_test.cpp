// The three output forms: the window's CTRL+C bytes, JSON and the table.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "camera/connection_report.h"
#include "devicelist/csv.h"
#include "discover/output.h"
#include "discovery/discovery_reply.h"

using namespace model;
using namespace camera;

using namespace discovery;
using namespace devicelist;

namespace {

using namespace discover;

// A terminal's CSI (ESC [) as one byte, which is no UTF-8, and as U+009B.
const std::string kCsiByte = "\x9b";
const std::string kCsiC1 = "\xc2\x9b";
const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD

void Store(DeviceTable& table, const std::string& reply, const char* sender = "10.77.1.1") {
  in_addr from{};
  inet_pton(AF_INET, sender, &from);
  ASSERT_EQ(StoreReply(table, reply.data(), reply.size(), from.s_addr), StoreResult::Stored) << reply;
}

void SetParts(DeviceEntry& entry, std::vector<std::string> parts) {
  for (size_t p = 0; p < parts.size(); ++p)
    std::snprintf(entry.versionParts[p], sizeof entry.versionParts[p], "%s", parts[p].c_str());
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Store(table, "system.id=TK-S10(10.77.1.1/16)&200 OK\r\n", "10.77.1.1");
    Store(table, "system.id=TK-R353N(10.77.1.2/24)&200 OK\r\n", "10.77.1.2");
    Store(table, "system.id=TK-\"Q\"\r\n,x(10.77.1.3/20)&200 OK\r\n", "10.77.1.3");
    Store(table, "system.id==HYPERLINK(\"x\")(10.77.1.4/32)&200 OK\r\n", "203.0.113.9");
    Store(table, "system.id=TK-\xff\x1b[2J(10.77.1.5/0)&200 OK\r\n", "10.77.1.5");
    SetParts(table.entries[0], {"1.23"});
    SetParts(table.entries[1], {"N1", "", "C3", ""});
    interfaces = {"norva0", "norva1", "norva0", "norva0", ""};
  }
  DeviceTable table{};
  std::vector<std::string> interfaces;
};

TEST_F(OutputTest, RowsHoldTheWindowsCells) {
  const auto rows = CameraRows(table, interfaces);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].cells, (std::array<std::string, 5>{"001", "TK-S10", "10.77.1.1", "255.255.0.0", "1.23"}));
  EXPECT_EQ(rows[1].cells, (std::array<std::string, 5>{"002", "TK-R353N", "10.77.1.2", "255.255.255.0", "N1/ / C3/ "}));
  EXPECT_EQ(rows[2].cells[3], "255.255.240.0");
  EXPECT_EQ(rows[4].cells[3], "0.0.0.0");
  EXPECT_EQ(rows[1].interfaceName, "norva1");
  EXPECT_EQ(rows[3].replyFrom, "203.0.113.9");
}

// The CSV is the list's own CSV text of the list's cells, as the window's
// CTRL+C builds it; a text that is no valid UTF-8 reads as Qt reads it.
TEST_F(OutputTest, CsvIsTheWindowsClipboardText) {
  const auto rows = CameraRows(table, interfaces);
  const std::string csv = CsvOutput(rows, kEnglish, false);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n") + 2), "\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\"\r\n");
  EXPECT_NE(csv.find("\"001\",\"TK-S10\",\"10.77.1.1\",\"255.255.0.0\",\"1.23\"\r\n"), std::string::npos);
  EXPECT_NE(csv.find("\"003\",\"TK-\"\"Q\"\"\r\n,x\",\"10.77.1.3\""), std::string::npos);
  EXPECT_NE(csv.find("\"004\",\"'=HYPERLINK(\"\"x\"\")\""), std::string::npos);
  EXPECT_NE(csv.find("\"TK-\xef\xbf\xbd\x1b[2J\""), std::string::npos) << "invalid UTF-8 as U+FFFD, bytes kept";

  std::vector<std::vector<std::string>> cells;
  for (const auto& row : rows) {
    auto& line = cells.emplace_back();
    for (const auto& cell : row.cells) line.push_back(WindowText(cell));
  }
  EXPECT_EQ(csv, CsvText({"No.", "Model", "IP Address", "Subnet Mask", "  Version"}, cells));
  EXPECT_EQ(CsvOutput({}, kEnglish, false), "\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\"\r\n");
  EXPECT_EQ(CsvOutput({}, kJapanese, false),
            "\"No.\",\"機種名\",\"IPアドレス\",\"サブネットマスク\",\"  バージョン\"\r\n");
}

TEST_F(OutputTest, CsvOnATerminalShowsNoControlCharacterOfACamera) {
  const std::string csv = CsvOutput(CameraRows(table, interfaces), kEnglish, true);
  EXPECT_EQ(csv.find('\x1b'), std::string::npos);
  EXPECT_NE(csv.find("\"TK-\"\"Q\"\"??,x\""), std::string::npos);
  // The line ends are the CSV's own.
  EXPECT_NE(csv.find("\"1.23\"\r\n"), std::string::npos);
}

TEST_F(OutputTest, JsonHoldsEveryValueEscaped) {
  const std::string json = JsonOutput(CameraRows(table, interfaces));
  EXPECT_EQ(json.substr(0, 2), "[\n");
  EXPECT_EQ(json.substr(json.size() - 2), "]\n");
  EXPECT_NE(
      json.find("{\"no\":\"001\",\"model\":\"TK-S10\",\"ip_address\":\"10.77.1.1\",\"subnet_mask\":\"255.255.0.0\","
                "\"version\":\"1.23\",\"version_parts\":[\"1.23\",\"\",\"\",\"\"],\"prefix_length\":16,"
                "\"interface\":\"norva0\",\"reply_from\":\"10.77.1.1\"},\n"),
      std::string::npos)
      << json;
  EXPECT_NE(json.find("\"version_parts\":[\"N1\",\"\",\"C3\",\"\"]"), std::string::npos);
  EXPECT_NE(json.find("\"model\":\"TK-\\\"Q\\\"\\r\\n,x\""), std::string::npos);
  EXPECT_NE(json.find("\"model\":\"TK-\xef\xbf\xbd\\u001b[2J\""), std::string::npos);
  EXPECT_EQ(JsonOutput({}), "[]\n");
  EXPECT_EQ(JsonString(std::string("a\\b\x01\x7f", 5)), "\"a\\\\b\\u0001\\u007f\"");
}

// Every control character of a camera's text is escaped, C1 ones (U+0080
// to U+009F, C2 80 to C2 9F) too: a terminal takes U+009B for CSI.
TEST(JsonString, EscapesEveryControlCharacter) {
  struct Case {
    std::string text;
    std::string json;
  };
  const Case cases[] = {
      {"TK-" + kCsiC1 + "2J", "\"TK-\\u009b2J\""},
      {"\xc2\x80\xc2\x9f", "\"\\u0080\\u009f\""},  // the first and the last C1 control
      {"\x1b[2J\x7f", "\"\\u001b[2J\\u007f\""},
      {"a\n\tb\r", "\"a\\n\\tb\\r\""},
      {"\xc2\xa0\xc3\xa9", "\"\xc2\xa0\xc3\xa9\""},  // U+00A0, U+00E9: no control
      {"カメラ\"\\", "\"カメラ\\\"\\\\\""},
      {"TK-S10\u202e01", "\"TK-S10\\u202e01\""},            // a right-to-left override
      {"TK-S10\u202801", "\"TK-S10\\u202801\""},            // a line separator
      {"\u200e\u2066\u061c\u05d0", "\"\\u200e\\u2066\\u061c\u05d0\""},  // marks and isolates; a letter stays
  };
  for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST_F(OutputTest, JsonShowsNoC1ControlOfACamera) {
  DeviceTable c1{};
  Store(c1, "system.id=TK-" + kCsiC1 + "2J(10.77.1.1/16)&200 OK\r\n");
  Store(c1, "system.id=TK-" + kCsiByte + "2J(10.77.1.2/16)&200 OK\r\n", "10.77.1.2");
  const std::string json = JsonOutput(CameraRows(c1, {}));
  EXPECT_NE(json.find("\"model\":\"TK-\\u009b2J\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"model\":\"TK-" + kReplacement + "2J\""), std::string::npos) << "invalid UTF-8 as U+FFFD";
  EXPECT_EQ(json.find('\x9b'), std::string::npos);
}

// A failed connection's report on a terminal shows the camera's model and
// address with every control character, line feed and tab as "?", after
// reading them as the window does; the report's own lines stay.  Redirected,
// the report is the window's text of it.
TEST(ReportOutput, ACameraTextWritesNoControlAndNoLineOnATerminal) {
  struct Case {
    std::string model;
    std::string onTerminal;
    std::string redirected;
  };
  const Case cases[] = {
      {"TK-" + kCsiByte + "2J", "TK-" + kReplacement + "2J", "TK-" + kReplacement + "2J"},
      {"TK-" + kCsiC1 + "2J", "TK-?2J", "TK-" + kCsiC1 + "2J"},
      {"TK-\x1b[2J", "TK-?[2J", "TK-\x1b[2J"},
      {"TK-S10\x7f", "TK-S10?", "TK-S10\x7f"},
      {"TK\n\tIP Address: 6.6.6.6", "TK??IP Address: 6.6.6.6", "TK\n\tIP Address: 6.6.6.6"},
      {"TK-S10\t\r", "TK-S10??", "TK-S10\t\r"},
      {"カメラ", "カメラ", "カメラ"},
      {"TK-S10", "TK-S10", "TK-S10"},
  };
  for (const Case& c : cases) {
    const ConnectionReport report{"WSAECONNREFUSED", 3, c.model, "10.77.1.5"};
    const std::string expected = "Connect Error (WSAECONNREFUSED)\n\tNo. 004\n\tModel: ";
    EXPECT_EQ(ReportOutput(report, kEnglish, true), expected + c.onTerminal + "\n\tIP Address: 10.77.1.5")
        << c.model;
    EXPECT_EQ(ReportOutput(report, kEnglish, false), expected + c.redirected + "\n\tIP Address: 10.77.1.5")
        << c.model;
  }
}

TEST(ReportOutput, EveryErrorNameLanguageAndTheAddress) {
  const char* names[] = {"WSAETIMEDOUT", "WSAEHOSTUNREACH", "WSAEACCES", "UNKNOWN"};
  for (const UiLanguageIndex language : {kEnglish, kJapanese})
    for (const char* name : names) {
      const ConnectionReport report{name, 254, "TK-\x1b[2J", "10.77.1.\x1b[5"};
      EXPECT_EQ(ReportOutput(report, language, true),
                ConnectionReportText(language, name, 254, "TK-?[2J", "10.77.1.?[5"))
          << name;
    }
}

TEST(DisplayWidth, CountsTerminalCells) {
  struct Case {
    const char* text;
    size_t width;
  };
  const Case cases[] = {
      {"", 0},     {"TK-S10", 6},   {"機種名", 6}, {"IPアドレス", 10},      {"ｱｲｳ", 3}, {"e\xcc\x81", 1}, {"\xff", 1},
      {"ＡＢ", 4}, {"\xe3\x81", 2}, {"가", 2},     {"\xf0\x9f\x98\x80", 2},
      // Emoji and symbols a terminal draws two columns wide.
      {"\U0001F680", 2}, {"\u231A", 2}, {"\u2614", 2}, {"TK-\U0001F680\u231A\u2614", 9},
      {"\u00e9", 1},     {"\u200b", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TerminalSafe, ReplacesEveryControlCharacter) {
  EXPECT_EQ(TerminalSafe("a\x1b[31mb\x07\x7f\xc2\x9b"
                         "c",
                         false),
            "a?[31mb???c");
  EXPECT_EQ(TerminalSafe("x\r\ny\tz", false), "x??y?z");
  EXPECT_EQ(TerminalSafe("x\r\ny\tz", true), "x?\ny\tz");
  EXPECT_EQ(TerminalSafe("機種名 \xff", false), "機種名 \xff");
  // The controls that reorder text on a bidi terminal, each one "?"; the
  // letters of a right-to-left script stay.
  const struct {
    const char* text;
    const char* shown;
  } direction[] = {
      {"TK-S10\u202e01.77.01", "TK-S10?01.77.01"},  // right-to-left override
      {"a\u202ab\u202bc\u202cd\u202de", "a?b?c?d?e"},  // embeddings, pop, left-to-right override
      {"TK-S10\u2028done\u2029x", "TK-S10?done?x"},   // line and paragraph separators
      {"a\u200eb\u200fc", "a?b?c"},                     // the marks
      {"a\u2066b\u2067c\u2068d\u2069e", "a?b?c?d?e"},  // the isolates
      {"a\u061cb", "a?b"},                               // Arabic letter mark
      {"a\u200bb\u05d0\u0627", "a\u200bb\u05d0\u0627"},  // zero width space, Hebrew and Arabic letters stay
  };
  for (const auto& c : direction) EXPECT_EQ(TerminalSafe(c.text, false), c.shown) << c.text;
}

TEST_F(OutputTest, TableAlignsByDisplayWidth) {
  DeviceTable small{};
  Store(small, "system.id=TK-S10(10.77.1.1/16)&200 OK\r\n");
  Store(small, "system.id=カメラ(10.77.1.2/16)&200 OK\r\n", "10.77.1.2");
  const std::string text = TableOutput(CameraRows(small, {}), kJapanese);
  // Each line's Model column ends at the same terminal cell.
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("No.  機種名  IPアドレス", 0), 0u) << lines[0];
  const auto addressColumn = [](const std::string& line) {
    return DisplayWidth(
        line.substr(0, line.find("10.77.1.") == std::string::npos ? line.find("IP") : line.find("10.77.1.")));
  };
  EXPECT_EQ(addressColumn(lines[2]), addressColumn(lines[3]));
  EXPECT_EQ(addressColumn(lines[0]), addressColumn(lines[2]));
  EXPECT_NE(lines[0].find("バージョン"), std::string::npos);
  EXPECT_NE(lines[0].find("サブネットマスク  バージョン"), std::string::npos) << "the title's own blanks are dropped";

  // A camera's control characters never reach the terminal.
  EXPECT_EQ(TableOutput(CameraRows(table, interfaces), kEnglish).find('\x1b'), std::string::npos);
}

// The version status and the report in JSON; the short reason in the
// table where the version is missing.
TEST_F(OutputTest, TheVersionStatusInJsonAndTheTable) {
  std::vector<CameraRow> rows = CameraRows(table, interfaces);
  rows[0].status = VersionStatus::Read;
  rows[1].status = VersionStatus::Refused;
  rows[1].versionReport = "Connect Error (WSAECONNREFUSED)\n\tNo. 002";
  rows[2].status = VersionStatus::Unauthorized;
  rows[3].status = VersionStatus::NamedOther;
  rows[1].cells[4] = "";
  const std::string json = JsonOutput(rows);
  EXPECT_NE(json.find("\"reply_from\":\"10.77.1.1\",\"version_status\":\"read\"},\n"), std::string::npos) << json;
  EXPECT_NE(json.find("\"version_status\":\"refused\",\"version_report\":\"Connect Error (WSAECONNREFUSED)\\n\\tNo. "
                      "002\"}"),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("\"version_status\":\"unauthorized\"}"), std::string::npos);
  EXPECT_NE(json.find("\"version_status\":\"named-other\"}"), std::string::npos);
  EXPECT_NE(json.find("\"reply_from\":\"10.77.1.5\"}\n]"), std::string::npos) << "no status: none said";
  EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 7) << "one camera a line";

  const std::string text = TableOutput(rows, kEnglish);
  EXPECT_NE(text.find("  1.23\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  (connection refused)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  (password refused: 401)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  (not asked: the reply named another address)\n"), std::string::npos) << text;
  EXPECT_NE(TableOutput(rows, kJapanese).find("  (接続拒否)\n"), std::string::npos);
  // The CSV stays the window's text: no status in it.
  EXPECT_EQ(CsvOutput(rows, kEnglish, false).find("refused"), std::string::npos);
}

}  // namespace
