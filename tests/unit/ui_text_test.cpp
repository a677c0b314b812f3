#include "model/ui_text.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>

#include <string>

#include "platform/locale_name.h"

using namespace model;

namespace {

// One expected text in both languages. The id is stored with the strings, so the lookup does not
// depend on the order of the rows in kRows.
struct TextRow {
  UiTextId id;
  const char* english;
  const char* japanese;
};

// Every row, both columns, byte for byte.
const TextRow kRows[] = {
    {TXT_TITLE, "NORVA SearchTool", "NORVA 検索ツール"},
    {TXT_VIEW_HELP, "View Help", "ヘルプの表示"},
    {TXT_ABOUT, "About NORVA SearchTool", "NORVA 検索ツール について"},
    {TXT_FILE_NOT_FOUND, "File not found.", "ファイルが見つかりませんでした。"},
    {TXT_CLIPBOARD_HINT, "[CTRL+C]: The contents of a list are changed into CSV and it copies to a clipboard.",
     "[CTRL+C]: リストの内容をCSV形式でクリップボードにコピーします。"},
    {TXT_ENTER_PASSWORD, "Please input admin password, and push the search button.",
     "admin passwordを入力して検索ボタンを押してください。"},
    {TXT_LIST_FULL, "The number of connected products exceeded the list. The maximum is 255.",
     "接続されている機器の台数が最大表示リスト数を越えています。(最大表示 : \"255\"まで)"},
    {TXT_VERSION_FAILED,
     "There is product that failed in the Version acquisition.\r Please confirm PC's network setting and admin "
     "password.",
     "Version取得に失敗した機種があります。\rPCのネットワーク設定とadmin passwordを確認してください。"},
    {TXT_CLOSE, "Close", "閉じる"},
    {TXT_SEARCH, "Search", "検索"},
    {TXT_CANCEL, "Cancel", "中断"},
    {TXT_OPEN_IE, "Open IE", "IE起動"},
    {TXT_BUILTIN_VIEWER, "Built-in Viewer", "統合ビューワー"},
    {TXT_SETTING_PAGE, "Setting Page", "設定ページ"},
    {TXT_BATCH_AUTO_FOCUS, "Batch auto focus", "一括オートフォーカス"},
    {TXT_COL_NO, "No.", "No."},
    {TXT_COL_MODEL, "Model", "機種名"},
    {TXT_COL_VERSION, "  Version", "  バージョン"},
    {TXT_COL_IP_ADDRESS, "IP Address", "IPアドレス"},
    {TXT_COL_SUBNET_MASK, "Subnet Mask", "サブネットマスク"},
    {TXT_CONNECT_ERROR, "Connect Error", "接続できませんでした。"},
    {TXT_WINSOCK_INIT_FAILED, "Can not Initialized WinSock.", "WinSock初期化エラー"},
    {TXT_WINSOCK_VERSION, "Can not allowed WinSock Version.", "WinSockバージョンエラー"},
    {TXT_PORT80_REFUSED,
     "The search cannot receive every camera's reply: this program has no permission for UDP port 80, so the "
     "cameras that answer to port 80 or to the group 239.0.255.254 are missing from the list.\nGrant the "
     "permission once with:",
     "UDPポート80を使う権限がないため、すべてのカメラの応答を受信できません。ポート80またはグループ239.0.255."
     "254に応答するカメラは一覧に表示されません。\n次のコマンドで一度だけ権限を与えてください:"},
    {TXT_PORT80_NOSUID,
     "The search cannot receive every camera's reply: the helper that opens UDP port 80 for this program has the "
     "permission, but the file system it lies on is mounted nosuid, which ignores it, so the cameras that answer to "
     "port 80 or to the group 239.0.255.254 are missing from the list.\nInstall the program where file systems "
     "honour it (as its package does), or remount without nosuid. The helper:",
     "このプログラムのためにUDPポート80を開くヘルパーには権限がありますが、置かれているファイルシステムがnosuidで"
     "マウントされていて権限が無視されるため、すべてのカメラの応答を受信できません。ポート80またはグループ"
     "239.0.255.254に応答するカメラは一覧に表示されません。\n権限が有効なファイルシステムに(パッケージなどで)"
     "インストールするか、nosuidなしで再マウントしてください。ヘルパー:"},
    {TXT_PORT80_IN_USE,
     "The search cannot receive every camera's reply: another program already uses UDP port 80 on this computer, so "
     "the cameras that answer to port 80 or to the group 239.0.255.254 are missing from the list.\nEnd that "
     "program, then search again. UDP port 80 is held by:",
     "別のプログラムがこのコンピューターのUDPポート80をすでに使っているため、すべてのカメラの応答を受信できません。"
     "ポート80またはグループ239.0.255.254に応答するカメラは一覧に表示されません。\nそのプログラムを終了してから、"
     "もう一度検索してください。UDPポート80を使っているもの:"},
    {TXT_PORT80_HOLDER_PROCESS, "{program} (process {pid}) of the user {user}",
     "ユーザー {user} の {program} (プロセス {pid})"},
    {TXT_PORT80_HOLDER_USER, "a program of the user {user}", "ユーザー {user} のプログラム"},
    {TXT_PORT80_HOLDER_UNSEEN, "a program this user cannot see (sudo ss -ulpn 'sport = :80' names it)",
     "このユーザーからは見えないプログラム (sudo ss -ulpn 'sport = :80' で確認できます)"},
    {TXT_PAGE_NOT_ITS_ADDRESS,
     "The page of this camera is not opened: the reply that listed it names the address \"{address}\" but came "
     "from {sender}. Another host may have sent it, and its page could ask for the admin password.",
     "このカメラのページは開きません: 一覧に載せた応答はアドレス「{address}」を示していますが、{sender} から届きました。"
     "別のホストが送った応答の可能性があり、そのページがadmin passwordを求めるおそれがあります。"},
    {TXT_BROADCAST_FAILED,
     "The search cannot send its broadcast to 255.255.255.255 (%s), so the cameras that answer only the broadcast "
     "are missing from the list; the search goes on with the multicast on the interfaces.\nGive the camera "
     "network's interface an IPv4 default route, or search from a terminal with norva-discover --explain, which "
     "probes every interface and says what it finds.",
     "255.255.255.255へのブロードキャストを送信できないため(%s)、ブロードキャストにだけ応答するカメラは一覧に表示"
     "されません。検索はインターフェースごとのマルチキャストで続けます。\nカメラのネットワークのインターフェースに"
     "IPv4のデフォルトルートを設定するか、すべてのインターフェースを調べるnorva-discover --explainで端末から検索して"
     "ください。"},
    {TXT_VIEWER_FAILED,
     "No program could be started to show the user guide (no text viewer is registered with the desktop). Open it "
     "with a text viewer of your choice:",
     "ユーザーガイドを表示するプログラムを起動できませんでした(デスクトップにテキストビューアーが登録されていません)。"
     "お使いのテキストビューアーで開いてください:"},
    {TXT_NO_DEFAULT_ROUTE, "there is no IPv4 default route", "IPv4のデフォルトルートがありません"},
    {TXT_MENU_RESTORE, "Restore", "元のサイズに戻す"},
    {TXT_MENU_MINIMIZE, "Minimize", "最小化"},
    {TXT_MENU_MAXIMIZE, "Maximize", "最大化"},
    {TXT_MENU_CLOSE, "Close", "閉じる"},
    {TXT_ACCESSIBLE_DEVICE_LIST, "Cameras found", "検出したカメラ"},
    {TXT_ACCESSIBLE_WINDOW_MENU, "Window menu", "ウィンドウメニュー"},
};

TEST(UiTextTable, EveryRowInBothLanguages) {
  // Stops the build when the number of rows differs from TXT_COUNT, so a new text id needs its own
  // row here. Keep one row per id, since only the totals are compared.
  static_assert(sizeof kRows / sizeof kRows[0] == TXT_COUNT);
  for (const TextRow& row : kRows) {
    // EXPECT_STREQ compares the characters, where EXPECT_EQ on two C strings would compare
    // pointers. The id is streamed because the failure message would not otherwise say which row
    // was wrong.
    EXPECT_STREQ(UiText(row.id, kEnglish), row.english) << row.id;
    EXPECT_STREQ(UiText(row.id, kJapanese), row.japanese) << row.id;
  }
}

// In English only a count of 1 takes the singular; 0 takes the plural like 2 and 255. Japanese
// keeps one form, with the number at the front.
TEST(UiTextTable, StatusLineFormats) {
  const struct {
    int count;
    UiLanguageIndex language;
    const char* text;
  } cases[] = {
      {1, kEnglish, "Detected 1 product."},        {2, kEnglish, "Detected 2 products."},
      {0, kEnglish, "Detected 0 products."},       {255, kEnglish, "Detected 255 products."},
      {1, kJapanese, "1台の機器を検出しました。"}, {2, kJapanese, "2台の機器を検出しました。"},
  };
  for (const auto& c : cases) EXPECT_EQ(FoundDevicesText(c.count, c.language), c.text);
}

// The command is pasted into a shell as it stands: a path with anything but
// plain path characters is one quoted word, whatever it holds.
TEST(UiTextTable, CapabilityCommandQuotesThePath) {
  // The first two paths hold only letters, digits, slashes, dots, hyphens and underscores and stay
  // bare. A space, a semicolon, $( ), backquotes or non-ASCII letters put the whole path in single
  // quotes, where the shell expands nothing. A single quote cannot stand inside such quotes, so
  // for /tmp/it's the word is closed after "it", an escaped quote follows, and a new quoted part
  // holds the "s".
  const struct {
    const char* program;
    const char* command;
  } cases[] = {
      {"/usr/bin/norva-search", "sudo setcap cap_net_bind_service=ep /usr/bin/norva-search"},
      {"/opt/norva_1.0/bin/norva-discover", "sudo setcap cap_net_bind_service=ep /opt/norva_1.0/bin/norva-discover"},
      {"/home/op/My Tools/norva-search", "sudo setcap cap_net_bind_service=ep '/home/op/My Tools/norva-search'"},
      {"/tmp/a;rm -rf ~/x", "sudo setcap cap_net_bind_service=ep '/tmp/a;rm -rf ~/x'"},
      {"/tmp/$(id)`id`", "sudo setcap cap_net_bind_service=ep '/tmp/$(id)`id`'"},
      {"/tmp/it's", "sudo setcap cap_net_bind_service=ep '/tmp/it'\\''s'"},
      {"/tmp/カメラ/norva-search", "sudo setcap cap_net_bind_service=ep '/tmp/カメラ/norva-search'"},
  };
  for (const auto& c : cases) EXPECT_EQ(CapabilityCommand(c.program), c.command) << c.program;
  // This path needs no quoting, so the expected texts below can be joined from the message, a
  // newline and the bare path.
  const std::string helper = "/usr/libexec/norva-search/norva-bind80";
  EXPECT_EQ(Port80RefusedText(kEnglish, helper),
            std::string(UiText(TXT_PORT80_REFUSED, kEnglish)) + "\nsudo setcap cap_net_bind_service=ep " + helper);
  // A helper that has the capability on a nosuid mount needs no setcap.
  EXPECT_EQ(Port80RefusedText(kJapanese, helper, true), std::string(UiText(TXT_PORT80_NOSUID, kJapanese)) + "\n" + helper);
}

// The port-in-use notice names what holds the port as far as this user can
// see it; a program name is shown as it is, never read for the marks of
// the text around it.
TEST(UiTextTable, Port80InUseNamesTheHolder) {
  platform::Port80Holder process;
  process.found = true;
  process.user = "alice";
  process.pid = 4242;
  process.program = "norva-search";
  platform::Port80Holder user = process;
  user.pid = 0;
  platform::Port80Holder marks = process;
  marks.program = "{user}{pid}";
  const struct {
    platform::Port80Holder holder;
    UiLanguageIndex language;
    const char* last;
  } cases[] = {
      {process, kEnglish, "norva-search (process 4242) of the user alice"},
      {process, kJapanese, "ユーザー alice の norva-search (プロセス 4242)"},
      {user, kEnglish, "a program of the user alice"},
      {user, kJapanese, "ユーザー alice のプログラム"},
      {platform::Port80Holder{}, kEnglish, "a program this user cannot see (sudo ss -ulpn 'sport = :80' names it)"},
      {marks, kEnglish, "{user}{pid} (process 4242) of the user alice"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Port80InUseText(c.language, c.holder),
              std::string(UiText(TXT_PORT80_IN_USE, c.language)) + "\n" + c.last);
}

// The refused page names the address the reply gave and the one it came from.
TEST(UiTextTable, PageNotItsOwnAddressNamesBoth) {
  DeviceEntry entry{};
  std::snprintf(entry.ipAddress, sizeof entry.ipAddress, "%s", "a@x.example");
  in_addr sender{};
  inet_pton(AF_INET, "10.77.1.41", &sender);
  entry.senderAddress = sender.s_addr;
  EXPECT_EQ(PageNotItsOwnAddressText(kEnglish, entry),
            "The page of this camera is not opened: the reply that listed it names the address \"a@x.example\" but "
            "came from 10.77.1.41. Another host may have sent it, and its page could ask for the admin password.");
  EXPECT_NE(PageNotItsOwnAddressText(kJapanese, entry).find("アドレス「a@x.example」を示していますが、10.77.1.41 から"),
            std::string::npos);
}

// The broadcast notice names its cause: no default route in the window's
// words, any other error as the system says it.
TEST(UiTextTable, BroadcastFailedNamesTheCause) {
  // Calling rfind with position 0 can match only at the start, so a result of 0 means the text
  // begins with this sentence.
  EXPECT_EQ(BroadcastFailedText(kEnglish, ENETUNREACH).rfind(
                "The search cannot send its broadcast to 255.255.255.255 (there is no IPv4 default route), so", 0),
            0u);
  // The cause is in the window's language too: the Japanese notice takes the Japanese
  // TXT_NO_DEFAULT_ROUTE, not the English one.
  EXPECT_NE(BroadcastFailedText(kJapanese, ENETUNREACH).find("(IPv4のデフォルトルートがありません)"), std::string::npos);
  // EPERM has no wording of its own in the text table, so the system's message for the error is
  // expected between the brackets.
  EXPECT_NE(BroadcastFailedText(kEnglish, EPERM).find("(Operation not permitted)"), std::string::npos);
  // The stored text carries a %s for the cause; none may be left once it has been filled in.
  EXPECT_EQ(BroadcastFailedText(kEnglish, EPERM).find("%s"), std::string::npos);
}

// The comparison is exact: other capitals or a trailing space already give English. So do an empty
// name and std::nullopt, which stands for a query that failed.
TEST(LanguageTest, OnlyTheExactNameJapaneseGivesJapanese) {
  const struct {
    std::optional<std::string> name;
    UiLanguageIndex expected;
  } cases[] = {
      {"Japanese", kJapanese}, {"japanese", kEnglish}, {"Japanese ", kEnglish},  {"JAPANESE", kEnglish},
      {"English", kEnglish},   {"", kEnglish},         {std::nullopt, kEnglish},
  };
  for (const auto& c : cases) {
    // The lookup is passed in as a function, so these cases do not depend on the environment. The
    // name is dereferenced for the message only when there is one.
    EXPECT_EQ(DetectUiLanguage([&c] { return c.name; }), c.expected) << (c.name ? *c.name : "<failed query>");
  }
}

// The language part decides, not the country or the encoding: en_JP.UTF-8 is English, and ja alone
// is enough for Japanese. C, POSIX, C.UTF-8 and an empty locale name no language and give an empty
// string, which the test above maps to English.
TEST(LocaleName, LanguageOfTheLocaleText) {
  const struct {
    const char* locale;
    const char* name;
  } cases[] = {
      {"ja_JP.UTF-8", "Japanese"},
      {"ja_JP", "Japanese"},
      {"ja", "Japanese"},
      {"ja_JP.eucJP@x", "Japanese"},
      {"en_US.UTF-8", "English"},
      {"en_JP.UTF-8", "English"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::EnglishLanguageNameOf(c.locale), c.name) << c.locale;
}

// Each step changes one variable and asks again, so the order of the calls matters. The final 1 in
// setenv overwrites a value inherited from the shell that started the tests.
TEST(LocaleName, LcAllBeforeLcMessagesBeforeLang) {
  setenv("LANG", "ja_JP.UTF-8", 1);
  setenv("LC_MESSAGES", "en_US.UTF-8", 1);
  // An empty LC_ALL counts as not set: the choice passes on to LC_MESSAGES, which says English
  // although LANG says Japanese.
  setenv("LC_ALL", "", 1);
  EXPECT_EQ(DetectUiLanguage(), kEnglish);
  // With LC_MESSAGES gone and LC_ALL still empty, LANG is the first variable with a value, so the
  // result turns Japanese.
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(DetectUiLanguage(), kJapanese);
  // C names no language but is still a value, so it ends the lookup. If it were passed over like
  // the empty string, LANG would make this Japanese.
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(DetectUiLanguage(), kEnglish);
  // Removing the last two variables checks the default, English, and also leaves no Japanese
  // locale behind for tests that run later in this process.
  unsetenv("LC_ALL");
  unsetenv("LANG");
  EXPECT_EQ(DetectUiLanguage(), kEnglish);
}

}  // namespace
