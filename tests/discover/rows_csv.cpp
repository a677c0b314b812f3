// Reads the lines of tests/lan/gui_driver on standard input and prints the
// text that CTRL+C copies from those rows: the list's column titles (in the
// language of the first argument, en or ja) and the rows' cells, by the
// list's CSV rules.  gui_driver writes CR, LF and tab inside a cell as \r, \n
// and \t; they are turned back.
#include <iostream>
#include <string>
#include <vector>

#include "devicelist/csv.h"
#include "model/list_columns.h"

using namespace model;
using namespace devicelist;

namespace {

std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r' || text[i + 1] == 't')) {
      out += text[i + 1] == 'n' ? '\n' : text[i + 1] == 'r' ? '\r' : '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const UiLanguageIndex language = argc > 1 && std::string(argv[1]) == "ja" ? kJapanese : kEnglish;
  std::vector<std::string> titles;
  for (const DeviceListColumn& column : DeviceListColumns(language)) titles.push_back(column.title);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("row\t", 0) != 0) continue;
    std::vector<std::string> cells;
    size_t start = 4;
    for (;;) {
      const size_t tab = line.find('\t', start);
      cells.push_back(Unescaped(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    cells.resize(5);
    rows.push_back(cells);
  }
  std::cout << CsvText(titles, rows);
  return 0;
}
