// --since FILE: an earlier --json output read back, and what changed
// between it and this search.  A camera is known by its address, the only
// thing its reply says about it beside its model.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discover/output.h"
#include "model/ui_text.h"

namespace discover {

// The largest FILE read: a --json output of 255 cameras, each with a long
// connection report, takes well under this.
constexpr size_t kMaxSinceFileBytes = 1024 * 1024;

struct EarlierList {
  std::vector<CameraRow> rows;
  // Empty when the list was read; otherwise why FILE is refused, one line.
  std::string error;
};

// Reads the text of a --json output: a JSON array of camera objects, each
// with "no", "model", "ip_address", "subnet_mask", "version" (strings),
// "version_parts" (four strings), "prefix_length" (0 to 32), "interface" and
// "reply_from" (strings), and, when the output said them, "version_status"
// (one of its words) and "version_report".  Other members are passed over;
// an object with "change" (a list of changes) is not a list of cameras, nor
// is one whose address came before.  Anything else is refused whole: no
// partial list comes back.
EarlierList ParseEarlierList(std::string_view text, model::UiLanguageIndex language);

// The same from the file at `path`: a regular file of at most
// kMaxSinceFileBytes (a FIFO or a device is not waited for).
EarlierList ReadEarlierList(const std::string& path, model::UiLanguageIndex language);

enum class ChangeKind { New, Gone, Changed };

struct CameraChange {
  ChangeKind kind = ChangeKind::New;
  CameraRow now;     // Gone: the camera as FILE had it
  CameraRow before;  // Changed: the camera as FILE had it
};

// What changed from `before` to `now`: the cameras of `now` in their order,
// each new (its address not in `before`) or changed (another model, or
// another version where both lists read one), then the cameras of `before`
// whose address `now` lacks, in their order.
std::vector<CameraChange> CompareLists(const std::vector<CameraRow>& before, const std::vector<CameraRow>& now);

// The changes in the three output forms.  Each is empty when nothing
// changed.  JSON: an array of the cameras' objects, each with "change" (new,
// gone or changed) in front and, for a changed one, "before" (the earlier
// object).  CSV (the window's quoting and line ends) and the table: a column
// "Change" in front of the list's columns and "Model before" and "Version
// before" behind them.
std::string ChangesJson(const std::vector<CameraChange>& changes);
std::string ChangesCsv(const std::vector<CameraChange>& changes, model::UiLanguageIndex language, bool terminal);
std::string ChangesTable(const std::vector<CameraChange>& changes, model::UiLanguageIndex language);

}  // namespace discover
