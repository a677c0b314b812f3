// --since: an earlier --json output read back (and every malformed one
// refused whole), what changed between two lists, and the changes in the
// three output forms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "discover/since.h"

using namespace model;

namespace {

using namespace discover;

CameraRow Camera(const std::string& no, const std::string& model, const std::string& address,
                 const std::string& version, std::optional<VersionStatus> status = VersionStatus::Read) {
  CameraRow row;
  row.cells = {no, model, address, "255.255.0.0", version};
  row.versionParts[0] = version;
  row.prefixLength = 16;
  row.interfaceName = "norva0";
  row.replyFrom = address;
  row.status = status;
  return row;
}

// What JsonOutput writes reads back as the same rows: texts with escapes,
// Japanese, a report, and a row of an older output without a status.
TEST(EarlierList, ReadsWhatJsonOutputWrites) {
  std::vector<CameraRow> rows{Camera("001", "TK-S10", "10.77.1.1", "1.23"),
                              Camera("002", "TK-\"Q\"\r\n\\x\t\x7f", "10.77.1.2", "", VersionStatus::Refused),
                              Camera("003", "カメラ\xe2\x80\xae", "10.77.1.3", "", VersionStatus::NamedOther),
                              Camera("004", "TK-G6", "10.77.1.4", "N/ S/ C/ L", std::nullopt)};
  rows[1].versionReport = "Connect Error (WSAECONNREFUSED)\n\tNo. 002";
  rows[2].cells[3] = "255.255.255.0";
  rows[2].prefixLength = 24;
  rows[3].versionParts = {"N", "S", "C", "L"};
  const EarlierList list = ParseEarlierList(JsonOutput(rows), kEnglish);
  ASSERT_EQ(list.error, "");
  ASSERT_EQ(list.rows.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(list.rows[i].cells, rows[i].cells) << i;
    EXPECT_EQ(list.rows[i].versionParts, rows[i].versionParts) << i;
    EXPECT_EQ(list.rows[i].prefixLength, rows[i].prefixLength) << i;
    EXPECT_EQ(list.rows[i].interfaceName, "norva0");
    EXPECT_EQ(list.rows[i].replyFrom, rows[i].replyFrom);
    EXPECT_EQ(list.rows[i].status, rows[i].status) << i;
    EXPECT_EQ(list.rows[i].versionReport, rows[i].versionReport) << i;
  }
  EXPECT_EQ(ParseEarlierList("[]\n", kEnglish).error, "");
  // Two addresses that are not UTF-8 are both listed by the search, and both
  // come out as the same text: the output is read all the same, the first
  // row for the address being the camera, as in the search.
  const std::vector<CameraRow> alike{Camera("001", "TK-S10", "10.77.1.\xff", "1.0"),
                                     Camera("002", "TK-G6", "10.77.1.\xfe", "2.0")};
  const EarlierList same = ParseEarlierList(JsonOutput(alike), kEnglish);
  ASSERT_EQ(same.error, "");
  ASSERT_EQ(same.rows.size(), 1u);
  EXPECT_EQ(same.rows[0].cells[1], "TK-S10");
  // Members a later version may add are passed over; JSON's own escapes,
  // blanks and surrogate pairs are read.
  const EarlierList other = ParseEarlierList(
      " [ {\"later\":{\"x\":[true,false,null,-1.5e3]},\"no\":\"\\u0030\\/01\",\"model\":\"\\ud83d\\ude00\","
      "\"ip_address\":\"10.77.1.9\",\"subnet_mask\":\"\",\"version\":\"\\b\\f\",\"version_parts\":[\"\",\"\",\"\",\"\"],"
      "\"prefix_length\":0,\"interface\":\"\",\"reply_from\":\"\"} ]\r\n",
      kEnglish);
  ASSERT_EQ(other.error, "");
  ASSERT_EQ(other.rows.size(), 1u);
  EXPECT_EQ(other.rows[0].cells[0], "0/01");
  EXPECT_EQ(other.rows[0].cells[1], "\xf0\x9f\x98\x80");
  EXPECT_EQ(other.rows[0].cells[4], "\b\f");
}

// Anything but such an output is refused whole, with one line that says
// why, and no rows.
TEST(EarlierList, RefusesWhatIsNotAnEarlierOutput) {
  const std::string good = JsonOutput({Camera("001", "TK-S10", "10.77.1.1", "1.0")});
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"", "not JSON (at byte 1)"},
      {"   ", "not JSON (at byte 4)"},
      {"[", "not JSON (at byte 2)"},
      {"[]x", "not JSON (at byte 3)"},
      {"[],[]", "not JSON (at byte 3)"},
      {"\xef\xbb\xbf[]", "not JSON (at byte 1)"},
      {"[01]", "not JSON"},
      {"[1.]", "not JSON"},
      {"[-]", "not JSON"},
      {"[1e]", "not JSON"},
      {"[tru]", "not JSON"},
      {"[\"a\nb\"]", "not JSON"},
      {"[\"\\x\"]", "not JSON"},
      {"[\"\\u12\"]", "not JSON"},
      {"[\"\\udc00\"]", "not JSON"},
      {"[\"\\ud800x\"]", "not JSON"},
      {"[\"\\ud800\\u0041\"]", "not JSON"},
      {"[\"\xff\"]", "not JSON (at byte 3)"},
      {"[\"\xc0\xaf\"]", "not JSON"},
      {"[\"\xed\xa0\x80\"]", "not JSON"},
      {"[\"\xf4\x90\x80\x80\"]", "not JSON"},
      {"[\"\xe3\x82\"]", "not JSON"},
      {"[{\"a\" 1}]", "not JSON"},
      {"[{\"a\":1,}]", "not JSON"},
      {"[1,]", "not JSON"},
      {"[{1:2}]", "not JSON"},
      {std::string(100, '[') + std::string(100, ']'), "not JSON (at byte 9)"},
      {"{}", "not a list of cameras"},
      {"\"x\"", "not a list of cameras"},
      {"[1]", "not a list of cameras"},
      {"[[]]", "not a list of cameras"},
      {"[{}]", "camera 1 has no \"no\""},
      {replaced(",\"model\":\"TK-S10\"", ""), "camera 1 has no \"model\""},
      {replaced("\"version\":\"1.0\"", "\"version\":1"), "camera 1 has a \"version\" of another kind"},
      {replaced("\"prefix_length\":16", "\"prefix_length\":33"), "camera 1 has a \"prefix_length\" of another kind"},
      {replaced("\"prefix_length\":16", "\"prefix_length\":-1"), "\"prefix_length\" of another kind"},
      {replaced("\"prefix_length\":16", "\"prefix_length\":1.5"), "\"prefix_length\" of another kind"},
      {replaced("\"prefix_length\":16", "\"prefix_length\":\"16\""), "\"prefix_length\" of another kind"},
      {replaced("[\"1.0\",\"\",\"\",\"\"]", "[\"1.0\"]"), "\"version_parts\" of another kind"},
      {replaced("[\"1.0\",\"\",\"\",\"\"]", "[1,2,3,4]"), "\"version_parts\" of another kind"},
      {replaced("\"version_status\":\"read\"", "\"version_status\":\"fine\""), "\"version_status\" of another kind"},
      {replaced("\"version_status\":\"read\"", "\"version_status\":null"), "\"version_status\" of another kind"},
      {replaced("\"version_status\":\"read\"", "\"version_report\":[]"), "\"version_report\" of another kind"},
      {replaced("{\"no\"", "{\"no\":\"x\",\"no\""), "camera 1 has a \"no\" of another kind"},
      {replaced("{\"no\"", "{\"change\":\"new\",\"no\""), "not a list of cameras"},
  };
  for (const auto& c : cases) {
    const EarlierList list = ParseEarlierList(c.text, kEnglish);
    EXPECT_NE(list.error.find(c.says), std::string::npos) << "[" << c.text << "]: " << list.error;
    EXPECT_EQ(list.error.find('\n'), std::string::npos) << list.error;
    EXPECT_TRUE(list.rows.empty()) << c.text;
  }
  // More cameras than a list holds, and more values than they could have.
  std::string many = "[";
  for (int i = 0; i <= kMaxDevices; ++i) many += (i ? "," : "") + std::string("{}");
  EXPECT_NE(ParseEarlierList(many + "]", kEnglish).error.find("more than 255 cameras"), std::string::npos);
  std::string values = "[";
  for (int i = 0; i < 200000; ++i) values += i ? ",0" : "0";
  EXPECT_NE(ParseEarlierList(values + "]", kEnglish).error.find("more than 255 cameras"), std::string::npos);
  // In Japanese.
  EXPECT_EQ(ParseEarlierList("{}", kJapanese).error,
            "norva-discover --json の出力ではありません: カメラの一覧ではありません");
}

TEST(EarlierList, ReadsOnlyARegularFileOfBoundedSize) {
  char folder[] = "/tmp/norva-since-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(dir + "/" + name, std::ios::binary) << text;
    return dir + "/" + name;
  };
  const std::string good = write("good", JsonOutput({Camera("001", "TK-S10", "10.77.1.1", "1.0")}));
  EXPECT_EQ(ReadEarlierList(good, kEnglish).rows.size(), 1u);
  const std::string large = write("large", "[" + std::string(kMaxSinceFileBytes, ' ') + "]");
  const std::string limit = write("limit", "[" + std::string(kMaxSinceFileBytes - 2, ' ') + "]");
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    std::string says;
  } cases[] = {
      {large, "larger than 1048576 bytes"},
      {fifo, "not a regular file"},
      {dir, "not a regular file"},
      {dir + "/none", "cannot open it: No such file or directory"},
      {write("bad\x1b[2J", "x"), "--since " + dir + "/bad?[2J: not a norva-discover --json output: not JSON"},
  };
  for (const auto& c : cases) {
    const EarlierList list = ReadEarlierList(c.path, kEnglish);
    EXPECT_NE(list.error.find(c.says), std::string::npos) << c.path << ": " << list.error;
    EXPECT_EQ(list.error.rfind("--since ", 0), 0u) << list.error;
    EXPECT_TRUE(list.rows.empty());
  }
  EXPECT_EQ(ReadEarlierList(limit, kEnglish).error, "");
  for (const char* name : {"good", "large", "limit", "fifo", "bad\x1b[2J"}) unlink((dir + "/" + name).c_str());
  rmdir(folder);
}

TEST(CompareLists, NewGoneAndChangedByAddress) {
  const std::vector<CameraRow> before{
      Camera("001", "TK-S10", "10.77.1.1", "1.0"),  // as it was
      Camera("002", "TK-S10", "10.77.1.2", "1.0"),  // gone
      Camera("003", "TK-S10", "10.77.1.3", "1.0"),  // another version
      Camera("004", "TK-S10", "10.77.1.4", "1.0"),  // another model
      Camera("005", "TK-S10", "10.77.1.5", "1.0"),  // no version now: nothing to compare
      Camera("006", "TK-S10", "10.77.1.6", "", VersionStatus::Timeout),  // read now, not before
      Camera("007", "TK-S10", "10.77.1.7", "1.0", std::nullopt),         // an older output: read
      Camera("008", "TK-S10", "10.77.1.8", "", std::nullopt),            // an older output: not read
  };
  const std::vector<CameraRow> now{
      Camera("001", "TK-P97", "10.77.1.9", "9"),  // new, first in the list
      Camera("002", "TK-S10", "10.77.1.1", "1.0"),
      Camera("003", "TK-S10", "10.77.1.3", "1.1"),
      Camera("004", "TK-G6", "10.77.1.4", "1.0"),
      Camera("005", "TK-S10", "10.77.1.5", "", VersionStatus::Refused),
      Camera("006", "TK-S10", "10.77.1.6", "2.0"),
      Camera("007", "TK-S10", "10.77.1.7", "1.1"),
      Camera("008", "TK-S10", "10.77.1.8", "3.0"),
  };
  const std::vector<CameraChange> changes = CompareLists(before, now);
  std::vector<std::pair<ChangeKind, std::string>> got;
  for (const CameraChange& change : changes) got.emplace_back(change.kind, change.now.cells[2]);
  const std::vector<std::pair<ChangeKind, std::string>> want{{ChangeKind::New, "10.77.1.9"},
                                                             {ChangeKind::Changed, "10.77.1.3"},
                                                             {ChangeKind::Changed, "10.77.1.4"},
                                                             {ChangeKind::Changed, "10.77.1.7"},
                                                             {ChangeKind::Gone, "10.77.1.2"}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(changes[1].before.cells[4], "1.0");
  EXPECT_EQ(changes[2].before.cells[1], "TK-S10");
  EXPECT_EQ(changes[4].now.cells[0], "002") << "a gone camera as FILE had it";
  EXPECT_TRUE(CompareLists(before, before).empty());
  EXPECT_TRUE(CompareLists({}, {}).empty());
  // A camera's bytes are compared as the window shows them, as FILE holds them.
  const std::vector<CameraRow> odd{Camera("001", "TK-\xff", "10.77.1.1", "1.0")};
  EXPECT_TRUE(CompareLists(ParseEarlierList(JsonOutput(odd), kEnglish).rows, odd).empty());
}

TEST(Changes, TheThreeForms) {
  std::vector<CameraChange> changes(3);
  changes[0] = {ChangeKind::Changed, Camera("003", "TK-S10", "10.77.1.3", "1.1"),
                Camera("002", "TK-S10", "10.77.1.3", "1.0")};
  changes[1] = {ChangeKind::New, Camera("004", "=TK", "10.77.1.4", "", VersionStatus::Unauthorized), {}};
  changes[2] = {ChangeKind::Gone, Camera("002", "TK-G6", "10.77.1.2", "2.0"), {}};

  const EarlierList json = ParseEarlierList(ChangesJson(changes), kEnglish);
  EXPECT_NE(json.error, "") << "a list of changes is no list of cameras";
  const std::string text = ChangesJson(changes);
  EXPECT_EQ(text.rfind("[\n{\"change\":\"changed\",\"no\":\"003\",", 0), 0u) << text;
  EXPECT_NE(text.find(",\"before\":{\"no\":\"002\",\"model\":\"TK-S10\""), std::string::npos) << text;
  EXPECT_NE(text.find("{\"change\":\"new\",\"no\":\"004\""), std::string::npos) << text;
  EXPECT_NE(text.find("{\"change\":\"gone\",\"no\":\"002\""), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

  EXPECT_EQ(ChangesCsv(changes, kEnglish, false),
            "\"Change\",\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\",\"Model before\","
            "\"Version before\"\r\n"
            "\"changed\",\"003\",\"TK-S10\",\"10.77.1.3\",\"255.255.0.0\",\"1.1\",\"TK-S10\",\"1.0\"\r\n"
            "\"new\",\"004\",\"'=TK\",\"10.77.1.4\",\"255.255.0.0\",\"\",\"\",\"\"\r\n"
            "\"gone\",\"002\",\"TK-G6\",\"10.77.1.2\",\"255.255.0.0\",\"2.0\",\"\",\"\"\r\n");
  EXPECT_EQ(ChangesTable(changes, kEnglish),
            "Change   No.  Model   IP Address  Subnet Mask  Version                  Model before  Version before\n"
            "-------  ---  ------  ----------  -----------  -----------------------  ------------  --------------\n"
            "changed  003  TK-S10  10.77.1.3   255.255.0.0  1.1                      TK-S10        1.0\n"
            "new      004  =TK     10.77.1.4   255.255.0.0  (password refused: 401)\n"
            "gone     002  TK-G6   10.77.1.2   255.255.0.0  2.0\n");
  const std::string ja = ChangesTable(changes, kJapanese);
  EXPECT_EQ(ja.rfind("変化", 0), 0u) << ja;
  EXPECT_NE(ja.find("変更前の機種名"), std::string::npos);
  EXPECT_NE(ja.find("\n新規 "), std::string::npos);
  EXPECT_NE(ja.find("(パスワード拒否: 401)"), std::string::npos);
  EXPECT_EQ(ChangesJson({}), "");
  EXPECT_EQ(ChangesCsv({}, kEnglish, false), "");
  EXPECT_EQ(ChangesTable({}, kEnglish), "");
}

}  // namespace
