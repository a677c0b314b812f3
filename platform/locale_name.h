// The English name of the language of the user's default locale.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Like the locale query it stands in for: with no buffer (size 0) it returns
// the length the name needs, terminating zero included; with a buffer it
// copies the name, cut to size - 1, and returns the bytes written including
// the zero.  Returns 0 when the locale has no language name (C, POSIX, unset).
// The name comes from `source`.
using LocaleNameSource = std::function<std::optional<std::string>()>;
// The English name of the language of the user's locale, the first of
// LC_ALL, LC_MESSAGES and LANG that is set; empty when it has none.
std::optional<std::string> UserLocaleLanguageName();
int GetLocaleEnglishLanguageName(char* buffer, int size, const LocaleNameSource& source = UserLocaleLanguageName);

// The English name of an ISO 639-1 language code ("ja" gives "Japanese");
// empty for an unknown code.
std::string EnglishLanguageNameOf(const std::string& localeText);

}  // namespace platform
