#include "devicelist/csv.h"

namespace devicelist {

namespace {

// A cell that a spreadsheet would read as a formula.
bool LooksLikeFormula(const std::string& cell) {
  return !cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                           cell[0] == '\t' || cell[0] == '\r');
}

void AppendField(std::string& text, const std::string& cell, bool guardFormula) {
  text += '"';
  if (guardFormula && LooksLikeFormula(cell)) text += '\'';
  for (const char c : cell) {
    if (c == '"') text += '"';  // doubled, so the field (and its row) stays whole
    text += c;
  }
  text += '"';
}

void AppendLine(std::string& text, const std::vector<std::string>& cells, bool guardFormula) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += ',';
    AppendField(text, cells[i], guardFormula);
  }
  text += "\r\n";
}

}  // namespace

std::string CsvText(const std::vector<std::string>& titles, const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  AppendLine(text, titles, false);
  for (const std::vector<std::string>& row : rows) AppendLine(text, row, true);
  return text;
}

}  // namespace devicelist
