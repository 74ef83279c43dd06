/*
 * Helpers for the spreadsheet tests: Exec reduces an execute text on the "System" topic to
 * accepted or not, ValueOf renders one cell as a kind-prefixed text, and FileNames lists a
 * folder's entries in sorted order so comparisons ignore directory order.
 */
#include "tests/platform/spreadsheet_support.h"

#include <algorithm>
#include <cstdio>

bool Exec(TSpreadsheetService& service, const std::string& command) {
  return service.Execute("System", command) == TDdeExecuteResult::Accepted;
}

std::string ValueOf(const TWorkbook& book, std::uint32_t row, std::uint32_t column) {
  const TSheetCell* cell = book.Cell(row, column);
  if (!cell) return "-";
  char number[64];
  // The number is formatted before the switch so Boolean cells print their stored Number, as in
  // "b:1"; %.15g prints 1e15 as "1e+15".
  std::snprintf(number, sizeof number, "%.15g", cell->Number);
  switch (cell->Kind) {
    case TSheetCellKind::Empty:
      return "-";
    case TSheetCellKind::Number:
      return std::string("n:") + number;
    case TSheetCellKind::Text:
      return "t:" + cell->Text;
    case TSheetCellKind::Boolean:
      return std::string("b:") + number;
    case TSheetCellKind::Formula:
      return "f:" + cell->Text;
  }
  return "?";
}

std::vector<std::string> FileNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
