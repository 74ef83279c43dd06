/*
 * Builds the report tests' fixtures: an in-memory template filled with products and variables,
 * cell setters, and an exporter run with no variable values. It also registers a fake Excel
 * program. Two scoped hooks round it out. SeparatorLocale makes itself the user locale while it
 * lives and puts the earlier one back. CatchSaves swaps the program spreadsheet's save function
 * for one that copies the workbook, and restores the old function when it goes.
 */
#include "tests/report/report_support.h"

#include <utility>

#include "model/pricelist.h"
#include "report/repexport.h"

std::unique_ptr<TSpecTemplate> OfferTemplate(const std::vector<TestProduct>& products,
                                             const std::vector<TestVariable>& variables) {
  auto templ = std::make_unique<TSpecTemplate>();
  for (const TestProduct& row : products) {
    TSpecProduct* product = templ->PriceList()->AddProduct();
    product->Code = row.Code;
    product->Name.SetCurrentText(row.Name);
    product->Price = row.Price;
    product->PriceWithTaxes = row.PriceWithTaxes;
    product->OrderingIndex = row.OrderingIndex;
    product->CategoryCode = row.CategoryCode;
    product->Prefix = row.Prefix;
  }
  for (const TestVariable& row : variables) templ->AddVariable(row.Name, row.Type, row.Value);
  return templ;
}

void RegisterExcelProgram(ScopedExcelHooks& hooks) {
  hooks.ClassValues[".xls"] = "Excel.Sheet.8";
  hooks.ClassValues["Excel.Sheet.8\\shell\\Open\\command"] = "\"C:\\Office\\EXCEL.EXE\" /e";
  hooks.Files.insert("C:\\OFFICE\\EXCEL.EXE");
}

TSpecReportCell* CellOf(TSpecReport* report, int band, int row, int column) {
  return report->BandAt(band)->Rows(row)->Cells(column);
}

void SetText(TSpecReportCell* cell, const std::string& formula, std::uint8_t type,
             const std::string& format) {
  cell->Formula = formula;
  cell->DataType = type;
  cell->DataFormat = format;
}

// SetUserLocale returns the locale it replaces, which is kept so the destructor can reinstall it.
SeparatorLocale::SeparatorLocale(char separator)
    : Separator(separator), Previous(SetUserLocale(this)) {}

SeparatorLocale::~SeparatorLocale() {
  SetUserLocale(Previous);
}

// The exporter holds a pointer to the empty values, which stay alive until Export returns.
void ExportOffer(TSpecTemplate& templ, TSpecReport* report, const std::string& file) {
  const std::vector<std::string> values;
  TSpecReportExporter exporter(templ.PriceList(), report);
  exporter.VariableValues = &values;
  exporter.OutputFileName = file;
  exporter.Export();
}

// The optional is captured by reference, so it must outlive this object. Each save emplaces over
// the earlier copy, so it holds the latest workbook. Returning true reports the save as done
// without writing a file.
CatchSaves::CatchSaves(std::optional<TWorkbook>& saved)
    : Previous(std::exchange(ProgramSpreadsheet().SaveFile,
                             [&saved](const TWorkbook& book, const std::string&) {
                               saved.emplace(book);
                               return true;
                             })) {}

CatchSaves::~CatchSaves() {
  ProgramSpreadsheet().SaveFile = Previous;
}
