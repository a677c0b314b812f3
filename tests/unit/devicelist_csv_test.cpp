// The CSV text that CTRL+C in the device list copies.
#include <gtest/gtest.h>

#include "app/ui_text.h"
#include "devicelist/csv.h"

namespace {

std::vector<std::string> Titles(UiLanguageIndex language) {
  return {UiText(TXT_COL_NO, language), UiText(TXT_COL_MODEL, language), UiText(TXT_COL_IP_ADDRESS, language),
          UiText(TXT_COL_SUBNET_MASK, language), UiText(TXT_COL_VERSION, language)};
}

TEST(CsvText, LinesQuotesAndSeparators) {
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
      {"a double quote and a comma stay as they are",
       Titles(kEnglish),
       {{"001", "TK\"S,10", " 10.0.0.1 ", "0.0.0.0", "\r\n"}},
       englishHeader + "\"001\",\"TK\"S,10\",\" 10.0.0.1 \",\"0.0.0.0\",\"\r\n\"\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvText(c.titles, c.rows), c.csv) << c.name;
}

}  // namespace
