// The CSV text that CTRL+C in the device list puts on the clipboard.
#pragma once

#include <string>
#include <vector>

// A header line of the column titles and then one line per row, top to
// bottom.  Every text is enclosed in double quotes exactly as given (no
// escaping, no trimming), the texts of a line are separated by commas and
// every line, the last included, ends with CR LF.  No byte-order mark.
std::string CsvText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows);
