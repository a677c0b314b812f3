// The two-language table of every text the window, its menus and its
// message boxes show.  Column 0 is English, column 1 Japanese (UTF-8).
#pragma once

#include <string>

#include "model/device_table.h"
#include "platform/locale_name.h"
#include "platform/port80.h"

namespace model {

// Column index into UiTextTable: 0 English, 1 Japanese.
using UiLanguageIndex = int;
constexpr UiLanguageIndex kEnglish = 0;
constexpr UiLanguageIndex kJapanese = 1;

enum UiTextId {
  TXT_TITLE,
  TXT_VIEW_HELP,
  TXT_ABOUT,
  TXT_FILE_NOT_FOUND,
  TXT_CLIPBOARD_HINT,
  TXT_ENTER_PASSWORD,
  TXT_LIST_FULL,
  TXT_VERSION_FAILED,
  TXT_CLOSE,
  TXT_SEARCH,
  TXT_CANCEL,
  TXT_OPEN_IE,
  TXT_BUILTIN_VIEWER,
  TXT_SETTING_PAGE,
  TXT_BATCH_AUTO_FOCUS,
  TXT_COL_NO,
  TXT_COL_MODEL,
  TXT_COL_VERSION,
  TXT_COL_IP_ADDRESS,
  TXT_COL_SUBNET_MASK,
  TXT_CONNECT_ERROR,
  TXT_WINSOCK_INIT_FAILED,
  TXT_WINSOCK_VERSION,
  TXT_PORT80_REFUSED,
  TXT_PORT80_NOSUID,
  TXT_PORT80_IN_USE,
  TXT_PORT80_HOLDER_PROCESS,
  TXT_PORT80_HOLDER_USER,
  TXT_PORT80_HOLDER_UNSEEN,
  TXT_PAGE_NOT_ITS_ADDRESS,
  TXT_BROADCAST_FAILED,
  TXT_VIEWER_FAILED,
  TXT_NO_DEFAULT_ROUTE,
  // What assistive technology calls the controls that show no text of their
  // own.
  // The window menu's standard items (the desktop's own words for them).
  TXT_MENU_RESTORE,
  TXT_MENU_MINIMIZE,
  TXT_MENU_MAXIMIZE,
  TXT_MENU_CLOSE,
  TXT_ACCESSIBLE_DEVICE_LIST,
  TXT_ACCESSIBLE_WINDOW_MENU,
  TXT_COUNT
};

extern const char* const UiTextTable[TXT_COUNT][2];

// The constant text of a row in a language; never empty, lives for ever.
const char* UiText(UiTextId id, UiLanguageIndex language);

// The language of the user's default locale: Japanese when its English
// language name (as `source` gives it) is exactly "Japanese", English
// otherwise.
UiLanguageIndex DetectUiLanguage(const platform::LocaleNameSource& source = platform::UserLocaleLanguageName);

// The found-devices status line of the list refresh.
std::string FoundDevicesText(int count, UiLanguageIndex language);

// The shell command that grants the port-80 helper `helper` UDP port 80:
// the path is quoted for the shell when it holds anything but plain path
// characters.
std::string CapabilityCommand(const std::string& helper);

// Why some cameras may be missing when UDP port 80 could not be bound for
// lack of permission, followed by the command that grants it to `helper`;
// or, when the helper has the permission on a file system mounted nosuid
// (which ignores it), followed by the helper's path.
std::string Port80RefusedText(UiLanguageIndex language, const std::string& helper, bool nosuidMount = false);

// What holds UDP port 80: a program and its process, or only the user whose
// socket it is, or a hint to the command that names it.
std::string Port80HolderText(UiLanguageIndex language, const platform::Port80Holder& holder);

// Why some cameras may be missing when another program holds UDP port 80
// (EADDRINUSE), followed by what holds it (Port80HolderText).
std::string Port80InUseText(UiLanguageIndex language, const platform::Port80Holder& holder);

// Why a camera's page is not opened: the reply that listed it named the
// address `entry.ipAddress` but came from `entry.senderAddress`.
std::string PageNotItsOwnAddressText(UiLanguageIndex language, const DeviceEntry& entry);

// Why the search's broadcast did not go out (`error` an errno; ENETUNREACH
// is said as "no IPv4 default route") and what to do.
std::string BroadcastFailedText(UiLanguageIndex language, int error);

// Shown before any language is known, English in every locale.
constexpr const char* IDP_SOCKETS_INIT_FAILED_TEXT = "Windows sockets initialization failed.";

}  // namespace model
