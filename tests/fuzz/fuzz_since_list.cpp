// Feeds any bytes to the reading of an earlier --json output (--since FILE):
// it must either refuse them whole, with one line and no camera, or give a
// list that JsonOutput writes back into text that reads as the same list,
// and that has no change against itself.  The reading's bounds (depth,
// values, cameras) keep every input quick and small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discover/since.h"

using namespace discover;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxSinceFileBytes) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const EarlierList list = ParseEarlierList(text, model::kEnglish);
  if (!list.error.empty()) {
    if (!list.rows.empty() || list.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const EarlierList again = ParseEarlierList(JsonOutput(list.rows), model::kEnglish);
  if (!again.error.empty() || again.rows.size() != list.rows.size()) std::abort();
  for (size_t i = 0; i < list.rows.size(); ++i)
    if (again.rows[i].cells != list.rows[i].cells || again.rows[i].status != list.rows[i].status ||
        again.rows[i].versionParts != list.rows[i].versionParts)
      std::abort();
  if (!CompareLists(list.rows, again.rows).empty()) std::abort();
  ChangesTable(CompareLists({}, list.rows), model::kJapanese);
  return 0;
}
