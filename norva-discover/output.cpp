#include "discover/output.h"

#include <locale.h>
#include <wchar.h>

#include <arpa/inet.h>

#include <QString>
#include <algorithm>
#include <cstdio>

#include "camera/connection_report.h"
#include "devicelist/csv.h"
#include "model/cell_text.h"
#include "model/list_columns.h"

using namespace model;
using namespace devicelist;
using namespace camera;

namespace discover {
namespace {


// The columns a terminal gives a character, as the C library knows it
// (wcwidth) in a UTF-8 locale of its own, whatever the user's locale: 2 for
// East Asian wide characters and emoji, 0 for combining marks.  A character
// it does not know takes one column.
int CharacterWidth(long cp) {
  // Created on the first call and kept for the life of the process. If the system lacks this
  // locale, each character counts as one column.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return 1;
  // uselocale changes the locale of the calling thread only, and the previous one must be put back
  // before returning, or later C library calls would run in this one.
  const locale_t before = uselocale(utf8);
  const int width = wcwidth(static_cast<wchar_t>(cp));
  uselocale(before);
  return width < 0 ? 1 : width;
}

bool IsControl(long cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

// The Unicode format controls that reorder the text around them on a
// terminal that draws both directions (the marks, embeddings, overrides and
// isolates), and the line and paragraph separators, at which a terminal may
// break the line: a camera's text could forge a line of the report.
bool IsDirectionControl(long cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

// Pads by terminal columns, not bytes, so that accented or wide text still lines up. A text
// already wide enough comes back whole, which also keeps the unsigned subtraction from wrapping.
std::string PadRight(const std::string& text, size_t width) {
  const size_t shown = DisplayWidth(text);
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

std::string TrimLeft(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

long DecodeUtf8At(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  int length = 0;
  long cp = 0;
  if (b < 0x80) {
    ++i;
    return b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
  } else {
    ++i;
    return -1;
  }
  if (i + static_cast<size_t>(length) > text.size()) {
    ++i;
    return -1;
  }
  for (int k = 1; k < length; ++k) {
    const unsigned char c = byte(i + static_cast<size_t>(k));
    if ((c & 0xC0) != 0x80) {
      ++i;
      return -1;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
      (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
    ++i;
    return -1;
  }
  i += static_cast<size_t>(length);
  return cp;
}

// Stops at the first entry not in use, so entries beyond a gap are not listed. The index of a row
// is therefore also its table index, which ties it to interfaceOfEntry.
std::vector<CameraRow> CameraRows(const DeviceTable& table, const std::vector<std::string>& interfaceOfEntry) {
  std::vector<CameraRow> rows;
  for (int i = 0; i < kMaxDevices && table.entries[i].inUse == 1; ++i) {
    const DeviceEntry& entry = table.entries[i];
    CameraRow row;
    char number[8];
    // Numbers start at 1 and have at least three digits: entry 0 becomes "001".
    std::snprintf(number, sizeof number, "%03d", i + 1);
    row.cells = {number, FieldText(entry.model), FieldText(entry.ipAddress), SubnetMaskText(entry.prefixLength),
                 VersionCellText(entry)};
    for (int p = 0; p < 4; ++p) row.versionParts[static_cast<size_t>(p)] = FieldText(entry.versionParts[p]);
    row.prefixLength = entry.prefixLength;
    if (static_cast<size_t>(i) < interfaceOfEntry.size()) row.interfaceName = interfaceOfEntry[static_cast<size_t>(i)];
    in_addr sender{};
    sender.s_addr = entry.senderAddress;
    char from[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sender, from, sizeof from);
    row.replyFrom = entry.senderAddress != 0 ? from : "";
    rows.push_back(row);
  }
  return rows;
}

std::string WindowText(const std::string& bytes) { return QString::fromStdString(bytes).toStdString(); }

std::vector<std::string> ColumnTitles(UiLanguageIndex language) {
  std::vector<std::string> titles;
  for (const DeviceListColumn& column : DeviceListColumns(language)) titles.push_back(column.title);
  return titles;
}

std::string CsvOutput(const std::vector<CameraRow>& rows, UiLanguageIndex language, bool terminal) {
  std::vector<std::vector<std::string>> cells;
  for (const CameraRow& row : rows) {
    std::vector<std::string>& line = cells.emplace_back();
    for (const std::string& cell : row.cells) {
      // WindowText has to come first: a lone byte 9B is invalid UTF-8, which TerminalSafe would
      // copy as it stands, but here it has already become U+FFFD.
      const std::string shown = WindowText(cell);
      line.push_back(terminal ? TerminalSafe(shown, false) : shown);
    }
  }
  return CsvText(ColumnTitles(language), cells);
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const auto c = static_cast<unsigned char>(ch);
    // A C1 control, U+0080 to U+009F, is C2 80 to C2 9F in UTF-8.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", next);
      out += escaped;
      ++i;
      continue;
    }
    // A control that reorders text is escaped too: the same text, and
    // nothing that turns a terminal's line around.
    if (c >= 0xD8) {
      size_t at = i;
      const long cp = DecodeUtf8At(text, at);
      if (cp >= 0 && IsDirectionControl(cp)) {
        char escaped[16];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(cp));
        out += escaped;
        i = at - 1;
        continue;
      }
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::string JsonCamera(const CameraRow& row) {
  const auto text = [](const std::string& bytes) { return JsonString(WindowText(bytes)); };
  std::string out = "{\"no\":" + text(row.cells[0]) + ",\"model\":" + text(row.cells[1]) +
                    ",\"ip_address\":" + text(row.cells[2]) + ",\"subnet_mask\":" + text(row.cells[3]) +
                    ",\"version\":" + text(row.cells[4]) + ",\"version_parts\":[";
  for (size_t p = 0; p < row.versionParts.size(); ++p) out += (p ? "," : "") + text(row.versionParts[p]);
  out += "],\"prefix_length\":" + std::to_string(row.prefixLength) + ",\"interface\":" + text(row.interfaceName) +
         ",\"reply_from\":" + text(row.replyFrom);
  if (row.status) out += ",\"version_status\":" + JsonString(VersionStatusName(*row.status));
  if (!row.versionReport.empty()) out += ",\"version_report\":" + text(row.versionReport);
  return out + "}";
}

std::string JsonOutput(const std::vector<CameraRow>& rows) {
  if (rows.empty()) return "[]\n";
  std::string out = "[\n";
  for (size_t r = 0; r < rows.size(); ++r) out += JsonCamera(rows[r]) + (r + 1 < rows.size() ? ",\n" : "\n");
  return out + "]\n";
}

std::string TableVersionCell(const CameraRow& row, UiLanguageIndex language) {
  const std::string version = TerminalSafe(WindowText(row.cells[4]), false);
  if (!version.empty() || !row.status) return version;
  return VersionStatusShortText(*row.status, language);
}

std::string TableOutput(const std::vector<CameraRow>& rows, UiLanguageIndex language) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> titles;
  for (const std::string& title : ColumnTitles(language)) titles.push_back(TrimLeft(title));
  lines.push_back(titles);
  for (const CameraRow& row : rows) {
    std::vector<std::string>& line = lines.emplace_back();
    for (size_t c = 0; c + 1 < row.cells.size(); ++c) line.push_back(TerminalSafe(WindowText(row.cells[c]), false));
    line.push_back(TableVersionCell(row, language));
  }
  return AlignedColumns(lines);
}

std::string AlignedColumns(const std::vector<std::vector<std::string>>& lines) {
  if (lines.empty()) return std::string();
  const std::vector<std::string>& titles = lines[0];
  std::vector<size_t> widths(titles.size(), 0);
  for (const auto& line : lines)
    for (size_t c = 0; c < line.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(line[c]));

  std::string out;
  const auto append = [&](const std::vector<std::string>& line) {
    std::string text;
    for (size_t c = 0; c < line.size() && c < widths.size(); ++c)
      text += c + 1 < line.size() ? PadRight(line[c], widths[c]) + "  " : line[c];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out += text + "\n";
  };
  append(lines[0]);
  std::vector<std::string> rule;
  for (const size_t width : widths) rule.push_back(std::string(width, '-'));
  append(rule);
  for (size_t i = 1; i < lines.size(); ++i) append(lines[i]);
  return out;
}

std::size_t DisplayWidth(const std::string& text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const long cp = DecodeUtf8At(text, i);
    width += cp < 0 ? 1 : static_cast<size_t>(CharacterWidth(cp));
  }
  return width;
}

std::string TerminalSafe(const std::string& text, bool keepLines) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const long cp = DecodeUtf8At(text, i);
    if (cp >= 0 && (IsControl(cp) || IsDirectionControl(cp)) && !(keepLines && (cp == '\n' || cp == '\t')))
      out += '?';
    else
      out.append(text, start, i - start);
  }
  return out;
}

std::string ReportOutput(const ConnectionReport& report, UiLanguageIndex language, bool terminal) {
  if (!terminal) return WindowText(ConnectionReportText(language, report));
  // The camera's texts made safe; the rest of the report is the program's.
  ConnectionReport safe = report;
  safe.model = TerminalSafe(WindowText(report.model), false);
  safe.ipAddress = TerminalSafe(WindowText(report.ipAddress), false);
  return ConnectionReportText(language, safe);
}

}  // namespace discover
