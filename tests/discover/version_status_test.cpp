// Why a camera has a version or not, from its entry and the ends of its
// exchanges; the texts of each reason in both languages; and the table of
// norva-discover's texts.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "discover/discover_text.h"
#include "discover/explain.h"
#include "discover/version_status.h"
#include "discovery/datagram_verdict.h"

using namespace model;
using camera::ExchangeEnd;

namespace {

using namespace discover;

DeviceEntry Entry(const char* address, const char* sender, SenderReach reach, const char* version = "") {
  DeviceEntry entry{};
  entry.inUse = 1;
  std::snprintf(entry.ipAddress, sizeof entry.ipAddress, "%s", address);
  std::snprintf(entry.model, sizeof entry.model, "TK-S10");
  std::snprintf(entry.versionParts[0], sizeof entry.versionParts[0], "%s", version);
  in_addr from{};
  inet_pton(AF_INET, sender, &from);
  entry.senderAddress = from.s_addr;
  entry.senderReach = reach;
  return entry;
}

TEST(VersionStatus, FromTheEntryAndItsExchanges) {
  const DeviceEntry onLink = Entry("10.77.1.1", "10.77.1.1", SenderReach::OnLink);
  const DeviceEntry allowed = Entry("10.77.1.1", "10.77.1.1", SenderReach::AllowedSubnet);
  const DeviceEntry read = Entry("10.77.1.1", "10.77.1.1", SenderReach::OnLink, "1.23");
  const DeviceEntry outside = Entry("192.168.7.7", "192.168.7.7", SenderReach::NotOnLink);
  const DeviceEntry namedOther = Entry("203.0.113.7", "10.77.1.9", SenderReach::OnLink);
  using E = ExchangeEnd;
  const struct {
    const char* what;
    const DeviceEntry& entry;
    bool password;
    std::vector<ExchangeEnd> ends;
    VersionStatus status;
  } cases[] = {
      {"read", read, true, {E::Value}, VersionStatus::Read},
      {"read, a later part refused", read, true, {E::Value, E::Refused}, VersionStatus::Read},
      {"no password", onLink, false, {}, VersionStatus::NoPassword},
      {"no password, outside too", outside, false, {}, VersionStatus::NoPassword},
      {"outside the subnets", outside, true, {}, VersionStatus::OutsideSubnet},
      {"named another address", namedOther, true, {}, VersionStatus::NamedOther},
      {"in an allowed subnet, asked", allowed, true, {E::Unauthorized}, VersionStatus::Unauthorized},
      {"401", onLink, true, {E::Unauthorized}, VersionStatus::Unauthorized},
      {"refused", onLink, true, {E::Refused, E::Refused, E::Refused}, VersionStatus::Refused},
      {"connect time-out", onLink, true, {E::ConnectTimeout}, VersionStatus::Timeout},
      {"answer time-out", onLink, true, {E::AnswerTimeout}, VersionStatus::Timeout},
      {"500", onLink, true, {E::ServerError}, VersionStatus::Failed},
      {"no value in the answer", onLink, true, {E::NoValue}, VersionStatus::Failed},
      {"unreachable", onLink, true, {E::ConnectFailed}, VersionStatus::Failed},
      {"not sent", onLink, true, {E::SendFailed}, VersionStatus::Failed},
      {"an empty version", onLink, true, {E::Value}, VersionStatus::Failed},
      {"the first part decides", onLink, true, {E::AnswerTimeout, E::Value, E::Unauthorized}, VersionStatus::Timeout},
      {"never asked: stopped first", onLink, true, {}, VersionStatus::Stopped},
      {"closing during the exchange", onLink, true, {E::Abandoned}, VersionStatus::Stopped},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraVersionStatus(c.entry, c.password, c.ends), c.status) << c.what;
}

TEST(VersionStatus, WordsAndTextsOfEveryStatus) {
  const std::vector<std::pair<VersionStatus, const char*>> words{
      {VersionStatus::Read, "read"},
      {VersionStatus::NoPassword, "no-password"},
      {VersionStatus::OutsideSubnet, "outside-subnet"},
      {VersionStatus::NamedOther, "named-other"},
      {VersionStatus::Unauthorized, "unauthorized"},
      {VersionStatus::Refused, "refused"},
      {VersionStatus::Timeout, "timeout"},
      {VersionStatus::Failed, "failed"},
      {VersionStatus::Stopped, "stopped"}};
  std::set<std::string> shortTexts, reasons;
  for (const auto& [status, word] : words) {
    EXPECT_STREQ(VersionStatusName(status), word);
    EXPECT_EQ(VersionStatusNamed(word), status);
    EXPECT_EQ(VersionQueryFailed(status), status == VersionStatus::Unauthorized || status == VersionStatus::Refused ||
                                              status == VersionStatus::Timeout || status == VersionStatus::Failed)
        << word;
    for (const UiLanguageIndex language : {kEnglish, kJapanese}) {
      const std::string shortText = VersionStatusShortText(status, language);
      const std::string reason = VersionStatusReasonText(status, language);
      EXPECT_EQ(shortText.empty(), status == VersionStatus::Read) << word;
      EXPECT_EQ(reason.empty(), status == VersionStatus::Read) << word;
      if (status != VersionStatus::Read) {
        EXPECT_TRUE(shortTexts.insert(shortText).second) << "one short text for two statuses: " << shortText;
        EXPECT_TRUE(reasons.insert(reason).second) << "one reason for two statuses: " << reason;
      }
    }
  }
  EXPECT_EQ(VersionStatusNamed("Read"), std::nullopt);
  EXPECT_EQ(VersionStatusNamed(""), std::nullopt);
  EXPECT_EQ(VersionStatusShortText(VersionStatus::Unauthorized, kJapanese), "(パスワード拒否: 401)");
}

TEST(ExchangeEnds, ACameraThatRefusedThePasswordIsAskedNothingMore) {
  ExchangeEnds ends;
  std::vector<std::thread> workers;
  for (int row = 0; row < 8; ++row)
    workers.emplace_back([&ends, row] {
      for (int k = 0; k < 100; ++k) ends.Heard(row, k == 50 && row % 2 == 1 ? ExchangeEnd::Unauthorized : ExchangeEnd::Value);
    });
  for (std::thread& t : workers) t.join();
  for (int row = 0; row < 8; ++row) {
    EXPECT_EQ(ends.Of(row).size(), 100u);
    EXPECT_EQ(ends.PasswordRefused(row), row % 2 == 1) << row;
  }
  ends.Heard(-1, ExchangeEnd::Unauthorized);
  ends.Heard(kMaxDevices, ExchangeEnd::Unauthorized);
  EXPECT_FALSE(ends.PasswordRefused(-1));
  EXPECT_TRUE(ends.Of(kMaxDevices).empty());
}

TEST(DiscoverTexts, EveryTextInBothLanguagesWithItsValues) {
  for (int id = 0; id < DTX_COUNT; ++id) {
    const std::string english = DiscoverTextTable[id][0], japanese = DiscoverTextTable[id][1];
    EXPECT_FALSE(english.empty()) << id;
    EXPECT_FALSE(japanese.empty()) << id;
    // The same values in both: each "%N" of one is in the other.
    for (char n = '1'; n <= '9'; ++n) {
      const std::string mark = std::string("%") + n;
      EXPECT_EQ(english.find(mark) == std::string::npos, japanese.find(mark) == std::string::npos)
          << id << " " << english;
    }
  }
  // One pass: a value's own "%1" stays; a missing value is empty.
  EXPECT_EQ(DiscoverText(DTX_NO_SUCH_INTERFACE, kEnglish, {"%1%2"}), "no interface named %1%2");
  EXPECT_EQ(DiscoverText(DTX_PASSWORD_FILE_OPEN, kEnglish, {"/a"}), "cannot open the password file /a: ");
  EXPECT_EQ(DiscoverText(DTX_PASSWORD_FILE_OTHERS, kJapanese, {"/p", "0644"}),
            "パスワードファイル /p を使いません: 他のユーザーが読めます(モード 0644)。非公開にしてください: chmod 600 /p");
  EXPECT_EQ(DiscoverText(static_cast<DiscoverTextId>(DTX_COUNT), kEnglish), "");
  // The English of every verdict is the search's own description of it.
  for (int v = 0; v < discovery::kVerdictCount; ++v) {
    const auto verdict = static_cast<discovery::DatagramVerdict>(v);
    EXPECT_EQ(VerdictText(verdict, kEnglish), discovery::VerdictDescription(verdict)) << v;
    EXPECT_NE(VerdictText(verdict, kJapanese), VerdictText(verdict, kEnglish)) << v;
  }
}

}  // namespace
