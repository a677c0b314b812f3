#include "discover/discover_text.h"

namespace discover {

const char* const DiscoverTextTable[DTX_COUNT][2] = {
    /* DTX_USAGE_HINT */ {"%1 (norva-discover --help tells more)", "%1 (詳しくは norva-discover --help)"},
    /* DTX_NO_SOCKET */ {"no socket could be opened: %1", "ソケットを開けませんでした: %1"},
    /* DTX_EMPTY_PASSWORD */
    {"the password is empty: no firmware version is asked",
     "パスワードが空です: ファームウェアのバージョンは問い合わせません"},
    /* DTX_CANNOT_WRITE */ {"cannot write the list: %1", "一覧を書き出せません: %1"},
    /* DTX_PROGRESS */ {"versions: %1 of %2 cameras, %3 s", "バージョン: %1 / %2 台、%3 秒"},
    /* DTX_UNKNOWN_SHORT_OPTION */ {"unknown option -%1", "不明なオプション -%1"},
    /* DTX_SHORT_TAKES_NO_VALUE */ {"-%1 takes no value", "-%1 は値を取りません"},
    /* DTX_UNEXPECTED_ARGUMENT */
    {"unexpected argument (norva-discover takes options only)",
     "不要な引数があります(norva-discover はオプションだけを取ります)"},
    /* DTX_PASSWORD_NOT_ON_COMMAND_LINE */
    {"the password is never taken from the command line: use --password-prompt, --password-stdin or "
     "--password-file PATH",
     "パスワードはコマンドラインからは受け取りません: --password-prompt、--password-stdin または "
     "--password-file PATH を使ってください"},
    /* DTX_UNKNOWN_OPTION */ {"unknown option %1", "不明なオプション %1"},
    /* DTX_NEEDS_VALUE */ {"%1 needs a value", "%1 には値が必要です"},
    /* DTX_TAKES_NO_VALUE */ {"%1 takes no value", "%1 は値を取りません"},
    /* DTX_ONE_PASSWORD_SOURCE */
    {"choose one of --password-prompt, --password-stdin and --password-file",
     "--password-prompt、--password-stdin、--password-file のどれか1つを選んでください"},
    /* DTX_OUTPUTS_EXCLUDE */ {"--json and --table exclude each other", "--json と --table は同時に指定できません"},
    /* DTX_PASSWORD_FILE_NAME */ {"--password-file needs a file name", "--password-file にはファイル名が必要です"},
    /* DTX_SINCE_FILE_NAME */ {"--since needs a file name", "--since にはファイル名が必要です"},
    /* DTX_LANG_VALUE */ {"--lang takes en or ja", "--lang には en か ja を指定してください"},
    /* DTX_INTERFACE_VALUE */
    {"--interface takes an interface name, such as eth0",
     "--interface には eth0 のようなインターフェース名を指定してください"},
    /* DTX_ALLOW_SUBNET_VALUE */
    {"--allow-subnet takes an IPv4 subnet ADDRESS/PREFIX, such as 192.168.20.0/24",
     "--allow-subnet には 192.168.20.0/24 のような IPv4 のサブネット(アドレス/プレフィックス)を指定してください"},
    /* DTX_ALLOW_SUBNET_WIDE */
    {"--allow-subnet takes a prefix of /8 or longer: a shorter one (such as 0.0.0.0/0 or 128.0.0.0/1) takes in "
     "public addresses across the Internet, where the password must not go",
     "--allow-subnet のプレフィックスは /8 以上にしてください: それより短いもの(0.0.0.0/0 や 128.0.0.0/1 など)は"
     "インターネット上の公開アドレスを含み、そこへパスワードを送ってはなりません"},
    /* DTX_JOBS_VALUE */ {"--jobs takes a number from 1 to %1", "--jobs には 1 から %1 までの数を指定してください"},
    /* DTX_TIMEOUT_VALUE */
    {"%1 takes seconds (such as 3 or 2.5) or milliseconds (such as 500ms), at most 600 s",
     "%1 には秒(3、2.5 など)またはミリ秒(500ms など)を 600 秒以内で指定してください"},
    /* DTX_NO_INTERFACE */
    {"no interface to search: none is up with an IPv4 address (the loopback is not searched)",
     "検索するインターフェースがありません: IPv4 アドレスを持ち、起動しているものがありません(ループバックは検索しません)"},
    /* DTX_NO_SUCH_INTERFACE */ {"no interface named %1", "%1 という名前のインターフェースはありません"},
    /* DTX_INTERFACE_DOWN */ {"interface %1 is down", "インターフェース %1 は停止しています"},
    /* DTX_INTERFACE_NO_ADDRESS */
    {"interface %1 has no IPv4 address", "インターフェース %1 には IPv4 アドレスがありません"},
    /* DTX_NO_IPV4_ADDRESS */ {"no IPv4 address", "IPv4 アドレスなし"},
    /* DTX_PASSWORD_READ_ERROR */ {"cannot read the password: %1", "パスワードを読めません: %1"},
    /* DTX_PASSWORD_NUL */ {"the password holds a NUL byte", "パスワードに NUL バイトが含まれています"},
    /* DTX_PASSWORD_TOO_LONG */ {"the password is longer than %1 bytes", "パスワードが %1 バイトより長いです"},
    /* DTX_PASSWORD_FILE_OPEN */
    {"cannot open the password file %1: %2", "パスワードファイル %1 を開けません: %2"},
    /* DTX_PASSWORD_FILE_NOT_REGULAR */
    {"the password file %1 is not a regular file", "パスワードファイル %1 は通常のファイルではありません"},
    /* DTX_PASSWORD_FILE_GROUP */
    {"refusing the password file %1: it can be read by its group (mode %2); make it private: chmod 600 %1",
     "パスワードファイル %1 を使いません: グループが読めます(モード %2)。非公開にしてください: chmod 600 %1"},
    /* DTX_PASSWORD_FILE_OTHERS */
    {"refusing the password file %1: it can be read by others (mode %2); make it private: chmod 600 %1",
     "パスワードファイル %1 を使いません: 他のユーザーが読めます(モード %2)。非公開にしてください: chmod 600 %1"},
    /* DTX_NO_TERMINAL */
    {"no terminal to ask for the password on (use --password-stdin or --password-file)",
     "パスワードを尋ねる端末がありません(--password-stdin か --password-file を使ってください)"},
    /* DTX_SINCE_REFUSED */ {"--since %1: %2", "--since %1: %2"},
    /* DTX_SINCE_CANNOT_OPEN */ {"cannot open it: %1", "開けません: %1"},
    /* DTX_SINCE_NOT_REGULAR */ {"not a regular file", "通常のファイルではありません"},
    /* DTX_SINCE_TOO_LARGE */
    {"larger than %1 bytes: not a norva-discover --json output",
     "%1 バイトより大きいため、norva-discover --json の出力ではありません"},
    /* DTX_SINCE_CANNOT_READ */ {"cannot read it: %1", "読めません: %1"},
    /* DTX_SINCE_NOT_JSON */
    {"not a norva-discover --json output: not JSON (at byte %1)",
     "norva-discover --json の出力ではありません: JSON ではありません(%1 バイト目)"},
    /* DTX_SINCE_NOT_A_LIST */
    {"not a norva-discover --json output: not a list of cameras",
     "norva-discover --json の出力ではありません: カメラの一覧ではありません"},
    /* DTX_SINCE_TOO_MANY */
    {"not a norva-discover --json output: more than %1 cameras",
     "norva-discover --json の出力ではありません: カメラが %1 台より多くあります"},
    /* DTX_SINCE_MISSING_FIELD */
    {"not a norva-discover --json output: camera %1 has no \"%2\"",
     "norva-discover --json の出力ではありません: カメラ %1 に \"%2\" がありません"},
    /* DTX_SINCE_BAD_FIELD */
    {"not a norva-discover --json output: camera %1 has a \"%2\" of another kind",
     "norva-discover --json の出力ではありません: カメラ %1 の \"%2\" の種類が違います"},
    /* DTX_CHANGE_NEW */ {"new", "新規"},
    /* DTX_CHANGE_GONE */ {"gone", "消失"},
    /* DTX_CHANGE_CHANGED */ {"changed", "変更"},
    /* DTX_COL_CHANGE */ {"Change", "変化"},
    /* DTX_COL_MODEL_BEFORE */ {"Model before", "変更前の機種名"},
    /* DTX_COL_VERSION_BEFORE */ {"Version before", "変更前のバージョン"},
    /* DTX_SHORT_NO_PASSWORD */ {"(no password)", "(パスワードなし)"},
    /* DTX_SHORT_OUTSIDE_SUBNET */ {"(not asked: outside the subnets)", "(未取得: サブネット外)"},
    /* DTX_SHORT_NAMED_OTHER */
    {"(not asked: the reply named another address)", "(未取得: 応答が別のアドレスを指定)"},
    /* DTX_SHORT_UNAUTHORIZED */ {"(password refused: 401)", "(パスワード拒否: 401)"},
    /* DTX_SHORT_REFUSED */ {"(connection refused)", "(接続拒否)"},
    /* DTX_SHORT_TIMEOUT */ {"(timed out)", "(タイムアウト)"},
    /* DTX_SHORT_FAILED */ {"(failed)", "(取得失敗)"},
    /* DTX_SHORT_STOPPED */ {"(not asked: stopped)", "(未取得: 中断)"},
    /* DTX_WHY_NO_PASSWORD */ {"no password was given", "パスワードが指定されていません"},
    /* DTX_WHY_OUTSIDE_SUBNET */
    {"not asked: its reply came from outside the subnet of the interface it came in by and of every allowed "
     "subnet (--allow-subnet names a subnet to ask)",
     "未取得: 応答が、受信したインターフェースのサブネットと許可されたサブネットのどれの外からも来ました"
     "(問い合わせるサブネットは --allow-subnet で指定します)"},
    /* DTX_WHY_NAMED_OTHER */
    {"not asked: its reply named another address than the one it came from",
     "未取得: 応答が送信元とは別のアドレスを指定していました"},
    /* DTX_WHY_UNAUTHORIZED */
    {"the camera refused the password (401); it was asked nothing more",
     "カメラがパスワードを拒否しました(401)。これ以上は問い合わせていません"},
    /* DTX_WHY_REFUSED */ {"the camera refused the connection", "カメラが接続を拒否しました"},
    /* DTX_WHY_TIMEOUT */ {"no answer in time", "時間内に応答がありませんでした"},
    /* DTX_WHY_FAILED */
    {"the query failed (an error answer such as 500, an answer without a version, or a connection error)",
     "取得に失敗しました(500 などのエラー応答、バージョンのない応答、または接続エラー)"},
    /* DTX_WHY_STOPPED */ {"not asked: the search was stopped", "未取得: 検索が中断されました"},
    /* DTX_EXPLAIN_HEADING */ {"Search explained:", "検索の説明:"},
    /* DTX_BROADCAST_SOCKET */ {"broadcast socket (%1)", "ブロードキャストソケット (%1)"},
    /* DTX_INTERFACE_SOCKET */
    {"interface %1 (%2), multicast to %3:80", "インターフェース %1 (%2)、%3:80 へのマルチキャスト"},
    /* DTX_PROBE_SENT */ {"%1 probe sent", "プローブ送信: %1"},
    /* DTX_PROBES_SENT */ {"%1 probes sent", "プローブ送信: %1"},
    /* DTX_AND_BROADCAST_SENT */ {" and %1 broadcast", "、ブロードキャスト送信: %1"},
    /* DTX_AND_BROADCASTS_SENT */ {" and %1 broadcasts", "、ブロードキャスト送信: %1"},
    /* DTX_BROADCAST_BY_INTERFACES */
    {"broadcast to %1:80: sent by each interface's socket, out of its interface",
     "%1:80 へのブロードキャスト: 各インターフェースのソケットがそのインターフェースから送信"},
    /* DTX_SENDS_FAILED */ {", %1 failed: %2", "、失敗: %1 (%2)"},
    /* DTX_PORT80_BOUND */ {"UDP port 80: bound", "UDP ポート 80: バインド済み"},
    /* DTX_GROUP_MEMBER */ {", member of %1", "、%1 に参加"},
    /* DTX_NO_SOCKET_FOR */ {"no socket: %1", "ソケットなし: %1"},
    /* DTX_TIE_FAILED */
    {"could not tie the socket to the interface: %1", "ソケットをインターフェースに結び付けられませんでした: %1"},
    /* DTX_BIND_REFUSED */ {"UDP port 80 could not be bound (%1): %2", "UDP ポート 80 をバインドできませんでした(%1): %2"},
    /* DTX_BIND_FAILED */ {"UDP port 80 could not be bound: %1", "UDP ポート 80 をバインドできませんでした: %1"},
    /* DTX_JOIN_FAILED */ {"could not join the reply group %1: %2", "応答グループ %1 に参加できませんでした: %2"},
    /* DTX_REMEDY_NOSUID */
    {"the helper %1 has the capability, but its file system is mounted nosuid, which ignores it",
     "ヘルパー %1 には権限がありますが、ファイルシステムが nosuid でマウントされているため無視されます"},
    /* DTX_REMEDY_CAPABILITY */
    {"run as root or grant the capability: %1", "root で実行するか、次のコマンドで権限を与えてください: %1"},
    /* DTX_HELD_BY */ {"held by %1", "%1 が使用中"},
    /* DTX_DATAGRAMS_RECEIVED */ {"datagrams received: %1", "受信したデータグラム: %1"},
    /* DTX_VERDICT_STORED */ {"new cameras listed", "一覧に加えたカメラ"},
    /* DTX_VERDICT_DUPLICATE */ {"duplicate (an address already listed)", "重複(一覧にあるアドレス)"},
    /* DTX_VERDICT_TOO_LONG */ {"rejected, too long (over 1024 bytes)", "不採用、長すぎる(1024 バイト超)"},
    /* DTX_VERDICT_EMPTY */ {"rejected, empty", "不採用、空"},
    /* DTX_VERDICT_PROBE */
    {"not a reply: a probe (a search's own broadcast comes back to it)",
     "応答ではない: プローブ(検索自身のブロードキャストが戻ったもの)"},
    /* DTX_VERDICT_MALFORMED */
    {"rejected, malformed (not system.id=MODEL(ADDRESS/PREFIX)&200 OK CR LF)",
     "不採用、形式が不正(system.id=機種名(アドレス/プレフィックス)&200 OK CR LF ではない)"},
    /* DTX_VERDICT_BAD_ADDRESS */
    {"rejected, bad address field (16 bytes or more)", "不採用、アドレス欄が不正(16 バイト以上)"},
    /* DTX_VERDICT_BAD_PREFIX */
    {"rejected, bad prefix length (not 0 to 32)", "不採用、プレフィックス長が不正(0 から 32 ではない)"},
    /* DTX_VERDICT_TABLE_FULL */ {"dropped, the list was full (255 cameras)", "破棄、一覧がいっぱい(255 台)"},
    /* DTX_VERDICT_CROWDED */
    {"dropped, the list was full of replies naming other addresses (a reply naming its own sender takes the "
     "place of one)",
     "破棄、一覧が別のアドレスを指定する応答でいっぱい(送信元自身を指定する応答はその 1 つと入れ替わります)"},
    /* DTX_VERDICT_OTHER_INTERFACE */
    {"ignored, came in by an interface not searched", "無視、検索していないインターフェースから受信"},
    /* DTX_VERDICT_COUNT */ {"%1: %2", "%1: %2"},
    /* DTX_OTHER_SUBNET_COUNT */
    {"listed, but from another subnet than the interface's: %1",
     "一覧に加えたが、インターフェースとは別のサブネットから: %1"},
    /* DTX_FROM */ {" (from %1)", " (送信元 %1)"},
    /* DTX_LIST_SEPARATOR */ {", ", "、"},
    /* DTX_CAMERAS_LISTED */ {"cameras listed: %1", "一覧のカメラ: %1"},
    /* DTX_LIST_IS_FULL */ {" (the list is full)", " (一覧がいっぱい)"},
    /* DTX_QUERIES_ONE */
    {"version queries: %1 camera asked, %2 without a version, %3 not connected to (the reply came from another "
     "address than it names, or from outside the subnet of the interface it came in by), %4 ms",
     "バージョンの問い合わせ: %1 台に問い合わせ、%2 台はバージョンなし、%3 台は接続せず(応答が指定したアドレスとは"
     "別のアドレスから、または受信したインターフェースのサブネットの外から来たもの)、%4 ms"},
    /* DTX_QUERIES_MANY */
    {"version queries: %1 cameras asked, %2 without a version, %3 not connected to (the reply came from another "
     "address than it names, or from outside the subnet of the interface it came in by), %4 ms",
     "バージョンの問い合わせ: %1 台に問い合わせ、%2 台はバージョンなし、%3 台は接続せず(応答が指定したアドレスとは"
     "別のアドレスから、または受信したインターフェースのサブネットの外から来たもの)、%4 ms"},
    /* DTX_QUERIES_NONE */ {"version queries: none (%1)", "バージョンの問い合わせ: なし(%1)"},
    /* DTX_NONE_NO_PASSWORD */ {"no password", "パスワードなし"},
    /* DTX_NONE_NO_CAMERA */ {"no camera found", "カメラが見つかりません"},
    /* DTX_NONE_STOPPED */ {"the search was stopped", "検索が中断されました"},
    /* DTX_WITHOUT_VERSION_HEADING */ {"cameras without a version:", "バージョンのないカメラ:"},
    /* DTX_WITHOUT_VERSION_LINE */ {"%1 %2 %3: %4", "%1 %2 %3: %4"},
    /* DTX_THIS_RUN */
    {"this run: %1 ms of processor time, peak memory %2 KiB", "この実行: プロセッサ時間 %1 ms、最大メモリ %2 KiB"},
    /* DTX_CAUSES_HEADING */ {"Usual causes of a missing camera:", "カメラが見つからない主な原因:"},
    /* DTX_CAUSE_NO_ROUTE */
    {"no IPv4 default route%1: the limited broadcast 255.255.255.255 cannot leave; cameras that only answer it "
     "are missed",
     "IPv4 のデフォルトルートが使えません%1: リミテッドブロードキャスト 255.255.255.255 を送信できないため、"
     "それにだけ応答するカメラは見つかりません"},
    /* DTX_CAUSE_NO_ROUTE_NONE */ {" (there is none)", "(ありません)"},
    /* DTX_CAUSE_PORT80 */
    {"UDP port 80 could not be bound: the replies to port 80 and to the group %1 are missed; %2",
     "UDP ポート 80 をバインドできませんでした: ポート 80 とグループ %1 への応答は受信できません。%2"},
    /* DTX_CAUSE_PORT80_IN_USE */
    {"UDP port 80 is in use by another program: the replies to port 80 and to the group %1 go to it; %2",
     "UDP ポート 80 を別のプログラムが使っています: ポート 80 とグループ %1 への応答はそちらに届きます。%2"},
    /* DTX_CAUSE_SILENT */
    {"nothing came back on a socket whose probes went out: a firewall dropping UDP to port 80, to the broadcast "
     "socket's port, or to the group %1, or no camera on that link",
     "プローブを送信したソケットに何も戻りませんでした: ポート 80、ブロードキャストソケットのポート、またはグループ "
     "%1 への UDP を破棄するファイアウォール、またはそのリンクにカメラがない"},
    /* DTX_CAUSE_OTHER_SUBNET */
    {"a camera answered from another subnet than the interface's: it is listed, but it is not asked for its "
     "version, so that the password stays on the link (--allow-subnet names a subnet to ask)",
     "インターフェースとは別のサブネットからカメラが応答しました: 一覧には表示しますが、パスワードをリンク内に"
     "とどめるためバージョンは問い合わせません(問い合わせるサブネットは --allow-subnet で指定します)"},
    /* DTX_CAUSE_GENERAL */
    {"in general: a firewall on this host or the LAN dropping UDP to port 80 or to the group %1; a camera on "
     "another link than the interfaces searched; a camera that is off",
     "一般に: このホストまたは LAN のファイアウォールがポート 80 またはグループ %1 への UDP を破棄している、"
     "検索したインターフェースとは別のリンクにカメラがある、カメラの電源が切れている"},
    /* DTX_NO_CAMERA_FOUND */ {"norva-discover: no camera found.", "norva-discover: カメラが見つかりません。"},
    /* DTX_BROADCAST_LABEL */ {"broadcast", "ブロードキャスト"},
    /* DTX_SHORT_SOCKET_LINE */ {"%1: %2, %3", "%1: %2、%3"},
    /* DTX_DATAGRAM_RECEIVED */ {"%1 datagram received", "受信したデータグラム: %1"},
    /* DTX_DATAGRAMS_RECEIVED_SHORT */ {"%1 datagrams received", "受信したデータグラム: %1"},
    /* DTX_NOT_TAKEN */ {", %1 not taken", "、不採用: %1"},
    /* DTX_SHORT_NO_ROUTE */
    {"no IPv4 default route: the limited broadcast cannot leave",
     "IPv4 のデフォルトルートがありません: リミテッドブロードキャストを送信できません"},
    /* DTX_EXPLAIN_HINT */ {"norva-discover --explain tells more.", "詳しくは norva-discover --explain で表示されます。"},
};

std::string DiscoverText(DiscoverTextId id, model::UiLanguageIndex language,
                         std::initializer_list<std::string> values) {
  if (id < 0 || id >= DTX_COUNT) return std::string();
  const std::string format = DiscoverTextTable[id][language == model::kJapanese ? 1 : 0];
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
      const size_t n = static_cast<size_t>(format[i + 1] - '1');
      if (n < values.size()) out += *(values.begin() + n);
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace discover
