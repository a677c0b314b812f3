/*
 * Turns a locale setting into an English language name and hands it out through a C-style buffer.
 * The environment text is cut to its language code and looked up in a fixed table;
 * GetLocaleEnglishLanguageName gets the result through its source function. There an empty name
 * and an absent one both end as 0.
 */
#include "platform/locale_name.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

struct LanguageName {
  const char* code;
  const char* name;
};

constexpr LanguageName kLanguages[] = {
    {"ar", "Arabic"},    {"cs", "Czech"},   {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},
    {"en", "English"},   {"es", "Spanish"}, {"fi", "Finnish"},    {"fr", "French"},     {"he", "Hebrew"},
    {"hu", "Hungarian"}, {"it", "Italian"}, {"ja", "Japanese"},   {"ko", "Korean"},     {"nb", "Norwegian"},
    {"nl", "Dutch"},     {"pl", "Polish"},  {"pt", "Portuguese"}, {"ru", "Russian"},    {"sv", "Swedish"},
    {"th", "Thai"},      {"tr", "Turkish"}, {"uk", "Ukrainian"},  {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

std::string CurrentLocaleText() {
  // A variable set to an empty string counts as unset, and the next is tried.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace

std::string EnglishLanguageNameOf(const std::string& localeText) {
  // "ja_JP.UTF-8@x" -> "ja"
  const std::string code = localeText.substr(0, localeText.find_first_of("_.@"));
  // The match is exact, case included; "C" and "POSIX" find nothing.
  for (const auto& language : kLanguages)
    if (code == language.code) return language.name;
  return {};
}

std::optional<std::string> UserLocaleLanguageName() { return EnglishLanguageNameOf(CurrentLocaleText()); }

int GetLocaleEnglishLanguageName(char* buffer, int size, const LocaleNameSource& source) {
  const std::optional<std::string> found = source ? source() : std::nullopt;
  if (!found) return 0;
  const std::string& name = *found;
  if (name.empty()) return 0;
  const int needed = static_cast<int>(name.size()) + 1;
  if (size <= 0 || buffer == nullptr) return needed;
  // With "Japanese" needed is 9: size 9 copies 8 and returns 9, size 5 copies "Japa" and returns
  // 5.
  const int copied = needed <= size ? needed - 1 : size - 1;
  std::memcpy(buffer, name.data(), copied);
  buffer[copied] = '\0';
  return copied + 1;
}

}  // namespace platform
