#include "devicelist/csv.h"

namespace {

void AppendLine(std::string& text, const std::vector<std::string>& cells) {
  text += '"';
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += "\",\"";
    text += cells[i];
  }
  text += "\"\r\n";
}

}  // namespace

std::string CsvText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  AppendLine(text, titles);
  for (const std::vector<std::string>& row : rows) AppendLine(text, row);
  return text;
}
