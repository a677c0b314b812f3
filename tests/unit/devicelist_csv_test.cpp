// The CSV text that CTRL+C in the device list copies.
#include <gtest/gtest.h>

#include "devicelist/csv.h"
#include "model/ui_text.h"

using namespace model;
using namespace devicelist;

namespace {

// The order here is the column order of the CSV header, and the row cells in the tests follow it.
std::vector<std::string> Titles(UiLanguageIndex language) {
  return {UiText(TXT_COL_NO, language), UiText(TXT_COL_MODEL, language), UiText(TXT_COL_IP_ADDRESS, language),
          UiText(TXT_COL_SUBNET_MASK, language), UiText(TXT_COL_VERSION, language)};
}

TEST(CsvText, LinesQuotesAndSeparators) {
  // The two spaces before Version belong to the title and must reach the CSV untrimmed.
  const std::string englishHeader = "\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\"\r\n";
  const struct {
    const char* name;
    std::vector<std::string> titles;
    std::vector<std::vector<std::string>> rows;
    std::string csv;
  } cases[] = {
      {"empty list: the header alone", Titles(kEnglish), {}, englishHeader},
      {"Japanese header",
       Titles(kJapanese),
       {},
       "\"No.\",\"機種名\",\"IPアドレス\",\"サブネットマスク\",\"  バージョン\"\r\n"},
      {"rows from the top, every line ends CR LF",
       Titles(kEnglish),
       {{"001", "TK-S10", "192.168.0.20", "255.255.255.0", "1.00"},
        {"002", "TK-P47", "192.168.0.9", "255.255.0.0", ""}},
       englishHeader + "\"001\",\"TK-S10\",\"192.168.0.20\",\"255.255.255.0\",\"1.00\"\r\n" +
           "\"002\",\"TK-P47\",\"192.168.0.9\",\"255.255.0.0\",\"\"\r\n"},
      {"four-part version cell",
       Titles(kEnglish),
       {{"001", "TK-R353", "10.0.0.1", "255.0.0.0", "1.00/ 2.00/ 3.00/ 4.00"}},
       englishHeader + "\"001\",\"TK-R353\",\"10.0.0.1\",\"255.0.0.0\",\"1.00/ 2.00/ 3.00/ 4.00\"\r\n"},
      {"a double quote is doubled; a comma and CR LF stay inside the field",
       Titles(kEnglish),
       {{"001", "TK\"S,10", " 10.0.0.1 ", "0.0.0.0", "\r\n"}},
       englishHeader + "\"001\",\"TK\"\"S,10\",\" 10.0.0.1 \",\"0.0.0.0\",\"'\r\n\"\r\n"},
      {"a camera text that a spreadsheet would run as a formula gets a quote mark",
       Titles(kEnglish),
       {{"001", "=HYPERLINK(\"x\")", "+1", "255.0.0.0", "-2"},
        {"002", "@SUM(A1)", "1=1", "0.0.0.0", "a-b"},
        {"003", "\t=1+2", "\r=1+2", "0.0.0.0", "a\t=b"}},  // a leading TAB or CR starts a formula too
       englishHeader + "\"001\",\"'=HYPERLINK(\"\"x\"\")\",\"'+1\",\"255.0.0.0\",\"'-2\"\r\n" +
           "\"002\",\"'@SUM(A1)\",\"1=1\",\"0.0.0.0\",\"a-b\"\r\n" +
           "\"003\",\"'\t=1+2\",\"'\r=1+2\",\"0.0.0.0\",\"a\t=b\"\r\n"},
  };
  // A field that starts with =, +, -, @, TAB or CR gets a ' in front, while the same character
  // further in, as in 1=1 or a-b, is left alone. The mark goes inside the enclosing quotes, and
  // inner quotes are still doubled.
  for (const auto& c : cases) EXPECT_EQ(CsvText(c.titles, c.rows), c.csv) << c.name;
}

// Hostile model texts never split a row: a reader that follows RFC 4180
// gets back one record per camera with the model as it was.
TEST(CsvText, HostileModelsKeepEveryRowWhole) {
  // None of these starts with a character that draws the formula mark. One that did would come
  // back with an extra ' and fail the comparison at the end.
  const std::vector<std::string> models = {"a\"b", "\"", "x\r\ny", "\",\"", "\"\r\n\"001\",\"fake", "q\"\"\r\n"};
  std::vector<std::vector<std::string>> rows;
  for (std::size_t i = 0; i < models.size(); ++i)
    rows.push_back({"00" + std::to_string(i + 1), models[i], "10.0.0.1", "0.0.0.0", "1"});
  const std::string csv = CsvText(Titles(kEnglish), rows);
  // A small RFC 4180 reader.
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  // True between an opening and a closing quote, where commas and line ends are plain data.
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    // This test must come before the one for a single quote. Otherwise the pair in "a""b" would
    // close and reopen the field, and the quote itself would be lost.
    if (quoted && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
      records.back().back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      records.back().emplace_back();
    } else if (!quoted && c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      // The new record starts with one empty field for the following characters to be added to;
      // the LF is skipped with its CR.
      records.emplace_back(1);
      ++i;
    } else {
      records.back().back() += c;
    }
  }
  // The final line end has opened an empty record that stands for no row.
  records.pop_back();  // after the last CR LF
  // Record 0 is the header, so model i is in record i + 1. The assertion stops the test before the
  // loop could index past the end.
  ASSERT_EQ(records.size(), models.size() + 1);
  for (std::size_t i = 0; i < models.size(); ++i) {
    // A quote or comma that escaped its field would change this count, and column 1 is read only
    // once it holds.
    ASSERT_EQ(records[i + 1].size(), 5u) << i;
    EXPECT_EQ(records[i + 1][1], models[i]) << i;
  }
}

}  // namespace
