// The list as norva-discover prints it: the window's CSV, JSON, or aligned
// columns for a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "camera/connection_report.h"
#include "discover/version_status.h"
#include "model/device_table.h"
#include "model/ui_text.h"

namespace discover {

// One camera as the window's list shows it, and what JSON adds.
struct CameraRow {
  std::array<std::string, 5> cells;  // No., Model, IP Address, Subnet Mask, Version
  std::array<std::string, 4> versionParts;
  int prefixLength = 0;
  std::string interfaceName;  // the interface its first accepted reply came in by
  std::string replyFrom;      // the source address of that reply
  // Why the version is there or not (none: an earlier output that did not
  // say), and the text of the camera's first connection report, if any.
  std::optional<VersionStatus> status;
  std::string versionReport;
};

// The rows of entries 0 up to the first free one.  `interfaceOfEntry[i]`
// names the interface of entry i (missing names are empty).
std::vector<CameraRow> CameraRows(const model::DeviceTable& table, const std::vector<std::string>& interfaceOfEntry);

// A text as the window's list hands it to CTRL+C: its bytes read as UTF-8,
// each invalid sequence replaced by U+FFFD.
std::string WindowText(const std::string& bytes);

// The column titles of the list in `language`.
std::vector<std::string> ColumnTitles(model::UiLanguageIndex language);

// The bytes CTRL+C copies in the window.  With `terminal` (standard output is
// a terminal), a control character inside a camera's text is shown as "?",
// so that no camera can send escape sequences to it.
std::string CsvOutput(const std::vector<CameraRow>& rows, model::UiLanguageIndex language, bool terminal);

// One JSON array, an object per camera, one a line:
// {"no","model","ip_address","subnet_mask","version","version_parts",
//  "prefix_length","interface","reply_from","version_status"} and
// "version_report" when the camera had a connection report.
std::string JsonOutput(const std::vector<CameraRow>& rows);
// One camera's JSON object, without a line end.
std::string JsonCamera(const CameraRow& row);

// Aligned columns: the titles, a rule, the rows; columns two blanks apart,
// each as wide as its widest text in terminal cells.  A missing version
// shows the short reason of its status.
std::string TableOutput(const std::vector<CameraRow>& rows, model::UiLanguageIndex language);

// A table's lines as TableOutput aligns them: `lines[0]` the titles, a rule
// below them, then the other lines.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& lines);

// The Version cell as --table shows it: the version, or the short reason
// that it is missing.
std::string TableVersionCell(const CameraRow& row, model::UiLanguageIndex language);

// The cells a terminal gives a UTF-8 text: 2 for a wide or full-width
// character, 0 for a combining mark, 1 for any other.  Invalid bytes count 1.
std::size_t DisplayWidth(const std::string& text);

// A text for a terminal: every control character (C0, DEL, C1) becomes "?";
// with `keepLines`, line feeds and tabs stay.
std::string TerminalSafe(const std::string& text, bool keepLines);

// Decodes one UTF-8 sequence at `i`: returns its code point and advances `i`
// past it, or returns -1 (advancing one byte) where the bytes are not UTF-8
// (overlong forms, surrogates and code points past U+10FFFF included).
long DecodeUtf8At(std::string_view text, size_t& i);

// A JSON string literal, quotes included; the characters JSON requires and
// every control character (C0, DEL and C1, U+0080 to U+009F) are escaped, so
// that the text shown on a terminal holds none.  `text` must be valid UTF-8.
std::string JsonString(const std::string& text);

// A failed connection's report (camera/connection_report.h) as standard
// error gets it: the window's text of it; with `terminal`, the camera's
// model and address in it have every control character, line feed and tab
// shown as "?", so that no camera can send escape sequences or add a line of
// its own to the report.
std::string ReportOutput(const camera::ConnectionReport& report, model::UiLanguageIndex language, bool terminal);

}  // namespace discover
