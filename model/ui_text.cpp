#include "model/ui_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

#include "model/cell_text.h"
#include "platform/locale_name.h"
#include "platform/network_interfaces.h"

namespace model {

const char* const UiTextTable[TXT_COUNT][2] = {
    /* TXT_TITLE */ {"NORVA SearchTool", "NORVA 検索ツール"},
    /* TXT_VIEW_HELP */ {"View Help", "ヘルプの表示"},
    /* TXT_ABOUT */ {"About NORVA SearchTool", "NORVA 検索ツール について"},
    /* TXT_FILE_NOT_FOUND */ {"File not found.", "ファイルが見つかりませんでした。"},
    /* TXT_CLIPBOARD_HINT */
    {"[CTRL+C]: The contents of a list are changed into CSV and it copies to a clipboard.",
     "[CTRL+C]: リストの内容をCSV形式でクリップボードにコピーします。"},
    /* TXT_ENTER_PASSWORD */
    {"Please input admin password, and push the search button.",
     "admin passwordを入力して検索ボタンを押してください。"},
    /* TXT_LIST_FULL */
    {"The number of connected products exceeded the list. The maximum is 255.",
     "接続されている機器の台数が最大表示リスト数を越えています。(最大表示 : \"255\"まで)"},
    /* TXT_VERSION_FAILED */
    {"There is product that failed in the Version acquisition.\r Please confirm PC's network "
     "setting and admin password.",
     "Version取得に失敗した機種があります。\rPCのネットワーク設定とadmin passwordを確認してください。"},
    /* TXT_CLOSE */ {"Close", "閉じる"},
    /* TXT_SEARCH */ {"Search", "検索"},
    /* TXT_CANCEL */ {"Cancel", "中断"},
    /* TXT_OPEN_IE */ {"Open IE", "IE起動"},
    /* TXT_BUILTIN_VIEWER */ {"Built-in Viewer", "統合ビューワー"},
    /* TXT_SETTING_PAGE */ {"Setting Page", "設定ページ"},
    /* TXT_BATCH_AUTO_FOCUS */ {"Batch auto focus", "一括オートフォーカス"},
    /* TXT_COL_NO */ {"No.", "No."},
    /* TXT_COL_MODEL */ {"Model", "機種名"},
    /* TXT_COL_VERSION */ {"  Version", "  バージョン"},
    /* TXT_COL_IP_ADDRESS */ {"IP Address", "IPアドレス"},
    /* TXT_COL_SUBNET_MASK */ {"Subnet Mask", "サブネットマスク"},
    /* TXT_CONNECT_ERROR */ {"Connect Error", "接続できませんでした。"},
    /* TXT_WINSOCK_INIT_FAILED */ {"Can not Initialized WinSock.", "WinSock初期化エラー"},
    /* TXT_WINSOCK_VERSION */ {"Can not allowed WinSock Version.", "WinSockバージョンエラー"},
    /* TXT_PORT80_REFUSED */
    {"The search cannot receive every camera's reply: this program has no permission for UDP port 80, so "
     "the cameras that answer to port 80 or to the group 239.0.255.254 are missing from the list.\n"
     "Grant the permission once with:",
     "UDPポート80を使う権限がないため、すべてのカメラの応答を受信できません。ポート80またはグループ"
     "239.0.255.254に応答するカメラは一覧に表示されません。\n"
     "次のコマンドで一度だけ権限を与えてください:"},
    /* TXT_PORT80_NOSUID */
    {"The search cannot receive every camera's reply: the helper that opens UDP port 80 for this program has "
     "the permission, but the file system it lies on is mounted nosuid, which ignores it, so the cameras that "
     "answer to port 80 or to the group 239.0.255.254 are missing from the list.\n"
     "Install the program where file systems honour it (as its package does), or remount without nosuid. The "
     "helper:",
     "このプログラムのためにUDPポート80を開くヘルパーには権限がありますが、置かれているファイルシステムがnosuidで"
     "マウントされていて権限が無視されるため、すべてのカメラの応答を受信できません。ポート80またはグループ"
     "239.0.255.254に応答するカメラは一覧に表示されません。\n"
     "権限が有効なファイルシステムに(パッケージなどで)インストールするか、nosuidなしで再マウントしてください。ヘルパー:"},
    /* TXT_PORT80_IN_USE */
    {"The search cannot receive every camera's reply: another program already uses UDP port 80 on this "
     "computer, so the cameras that answer to port 80 or to the group 239.0.255.254 are missing from the list.\n"
     "End that program, then search again. UDP port 80 is held by:",
     "別のプログラムがこのコンピューターのUDPポート80をすでに使っているため、すべてのカメラの応答を受信できません。"
     "ポート80またはグループ239.0.255.254に応答するカメラは一覧に表示されません。\n"
     "そのプログラムを終了してから、もう一度検索してください。UDPポート80を使っているもの:"},
    /* TXT_PORT80_HOLDER_PROCESS */
    {"{program} (process {pid}) of the user {user}", "ユーザー {user} の {program} (プロセス {pid})"},
    /* TXT_PORT80_HOLDER_USER */ {"a program of the user {user}", "ユーザー {user} のプログラム"},
    /* TXT_PORT80_HOLDER_UNSEEN */
    {"a program this user cannot see (sudo ss -ulpn 'sport = :80' names it)",
     "このユーザーからは見えないプログラム (sudo ss -ulpn 'sport = :80' で確認できます)"},
    /* TXT_PAGE_NOT_ITS_ADDRESS */
    {"The page of this camera is not opened: the reply that listed it names the address \"{address}\" but "
     "came from {sender}. Another host may have sent it, and its page could ask for the admin password.",
     "このカメラのページは開きません: 一覧に載せた応答はアドレス「{address}」を示していますが、{sender} から届きました。"
     "別のホストが送った応答の可能性があり、そのページがadmin passwordを求めるおそれがあります。"},
    /* TXT_BROADCAST_FAILED */
    {"The search cannot send its broadcast to 255.255.255.255 (%s), so the cameras that answer only the "
     "broadcast are missing from the list; the search goes on with the multicast on the interfaces.\n"
     "Give the camera network's interface an IPv4 default route, or search from a terminal with "
     "norva-discover --explain, which probes every interface and says what it finds.",
     "255.255.255.255へのブロードキャストを送信できないため(%s)、ブロードキャストにだけ応答するカメラは一覧に"
     "表示されません。検索はインターフェースごとのマルチキャストで続けます。\n"
     "カメラのネットワークのインターフェースにIPv4のデフォルトルートを設定するか、すべてのインターフェースを"
     "調べるnorva-discover --explainで端末から検索してください。"},
    /* TXT_VIEWER_FAILED */
    {"No program could be started to show the user guide (no text viewer is registered with the desktop). Open "
     "it with a text viewer of your choice:",
     "ユーザーガイドを表示するプログラムを起動できませんでした(デスクトップにテキストビューアーが登録されていません)。"
     "お使いのテキストビューアーで開いてください:"},
    /* TXT_NO_DEFAULT_ROUTE */ {"there is no IPv4 default route", "IPv4のデフォルトルートがありません"},
    /* TXT_MENU_RESTORE */ {"Restore", "元のサイズに戻す"},
    /* TXT_MENU_MINIMIZE */ {"Minimize", "最小化"},
    /* TXT_MENU_MAXIMIZE */ {"Maximize", "最大化"},
    /* TXT_MENU_CLOSE */ {"Close", "閉じる"},
    /* TXT_ACCESSIBLE_DEVICE_LIST */ {"Cameras found", "検出したカメラ"},
    /* TXT_ACCESSIBLE_WINDOW_MENU */ {"Window menu", "ウィンドウメニュー"},
};

// An id out of range falls back to the title, so the result can be used without a null check. Any
// language value other than kJapanese reads the English column.
const char* UiText(UiTextId id, UiLanguageIndex language) {
  if (id < 0 || id >= TXT_COUNT) id = TXT_TITLE;
  return UiTextTable[id][language == kJapanese ? 1 : 0];
}

UiLanguageIndex DetectUiLanguage(const platform::LocaleNameSource& source) {
  // Ask for the length first, then fetch the name into a zeroed buffer of
  // one byte more; any failure on the way means English.
  const int needed = platform::GetLocaleEnglishLanguageName(nullptr, 0, source);
  // Zero or less means there is no name to fetch, and it also keeps a negative size away from the
  // allocation below.
  if (needed <= 0) return kEnglish;
  // The nothrow form returns null when memory runs out, which the next line turns into English
  // instead of an exception.
  std::unique_ptr<char[]> name(new (std::nothrow) char[needed + 1]());
  if (!name) return kEnglish;
  // The result is not checked: if nothing is written, the zeroed buffer reads as an empty name and
  // the comparison below gives English.
  platform::GetLocaleEnglishLanguageName(name.get(), needed + 1, source);
  return std::strcmp(name.get(), "Japanese") == 0 ? kJapanese : kEnglish;
}

// English needs a singular for exactly 1, while 0 takes the plural: "Detected 0 products." The
// Japanese sentence is the same for every count.
std::string FoundDevicesText(int count, UiLanguageIndex language) {
  char text[128];
  if (language == kJapanese)
    std::snprintf(text, sizeof text, "%d台の機器を検出しました。", count);
  else if (count == 1)
    std::snprintf(text, sizeof text, "Detected %d product.", count);
  else
    std::snprintf(text, sizeof text, "Detected %d products.", count);
  return text;
}

std::string CapabilityCommand(const std::string& helper) {
  const std::string command = "sudo setcap cap_net_bind_service=ep ";
  const bool plain = !helper.empty() && helper.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._+-,:@%=") == std::string::npos;
  if (plain) return command + helper;
  std::string quoted = "'";
  for (char c : helper) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return command + quoted + "'";
}

// On a nosuid mount the permission is already there but ignored, so repeating the setcap command
// would not help and the helper's path is shown alone.
std::string Port80RefusedText(UiLanguageIndex language, const std::string& helper, bool nosuidMount) {
  if (nosuidMount) return std::string(UiText(TXT_PORT80_NOSUID, language)) + "\n" + helper;
  return std::string(UiText(TXT_PORT80_REFUSED, language)) + "\n" + CapabilityCommand(helper);
}

namespace {

// TEXT with each {NAME} of `fields` replaced by its value, in one pass: a
// value is never read for marks itself.
std::string Filled(const std::string& text, std::initializer_list<std::pair<const char*, std::string>> fields) {
  std::string filled;
  for (size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [name, value] : fields) {
      const std::string mark = std::string("{") + name + "}";
      if (text.compare(at, mark.size(), mark) == 0) {
        filled += value;
        at += mark.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) filled += text[at++];
  }
  return filled;
}

}  // namespace

std::string Port80HolderText(UiLanguageIndex language, const platform::Port80Holder& holder) {
  if (!holder.found) return UiText(TXT_PORT80_HOLDER_UNSEEN, language);
  if (holder.pid == 0) return Filled(UiText(TXT_PORT80_HOLDER_USER, language), {{"user", holder.user}});
  return Filled(UiText(TXT_PORT80_HOLDER_PROCESS, language),
                {{"program", holder.program}, {"pid", std::to_string(holder.pid)}, {"user", holder.user}});
}

std::string Port80InUseText(UiLanguageIndex language, const platform::Port80Holder& holder) {
  return std::string(UiText(TXT_PORT80_IN_USE, language)) + "\n" + Port80HolderText(language, holder);
}

std::string PageNotItsOwnAddressText(UiLanguageIndex language, const DeviceEntry& entry) {
  in_addr sender{};
  sender.s_addr = entry.senderAddress;
  return Filled(UiText(TXT_PAGE_NOT_ITS_ADDRESS, language),
                {{"address", FieldText(entry.ipAddress)}, {"sender", platform::DottedAddress(sender)}});
}

std::string BroadcastFailedText(UiLanguageIndex language, int error) {
  // Copied into a string at once, because strerror may reuse its buffer on a later call. Its
  // wording follows the process locale and not `language`, so only the ENETUNREACH cause is sure
  // to match the message around it.
  const std::string cause = error == ENETUNREACH ? UiText(TXT_NO_DEFAULT_ROUTE, language) : std::strerror(error);
  const std::string format = UiText(TXT_BROADCAST_FAILED, language);
  // Both columns of TXT_BROADCAST_FAILED must keep their "%s". Without it `at` would be npos, at +
  // 2 would wrap round to 1, and nearly the whole text would appear twice.
  const size_t at = format.find("%s");
  // Splicing the cause in, instead of formatting it, needs no fixed buffer and leaves any percent
  // sign in the cause as plain text.
  return format.substr(0, at) + cause + format.substr(at + 2);
}

}  // namespace model
