// The CSV text that CTRL+C in the device list puts on the clipboard.
#pragma once

#include <string>
#include <vector>

namespace devicelist {

// A header line of the column titles and then one line per row, top to
// bottom.  Every text is enclosed in double quotes as given (no trimming),
// with each double quote inside it doubled, so a camera's text holding a
// quote, a comma or CR LF never splits its row.  A row's cell that begins
// with "=", "+", "-" or "@" (only the texts that come from the cameras can)
// gets a "'" in front, so that a spreadsheet shows it as text rather than
// running it as a formula.  The texts of a line are separated by commas and
// every line, the last included, ends with CR LF.  No byte-order mark.
std::string CsvText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);

}  // namespace devicelist
