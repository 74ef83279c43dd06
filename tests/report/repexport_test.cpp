/*
 * Tests the report exporter, which walks a price-list template's report band by band and sends
 * each cell to a spreadsheet as macro commands. The fixture builds a small template, points
 * picture extraction at a scratch folder, and installs host hooks that record process lists,
 * program starts, sleeps and error boxes. It also installs a scripted server that records every
 * accepted command and can reject some or react to each one. Most tests shape a report, fill
 * cells, call Export and compare the recorded command stream; others call BuildTree,
 * NextTemplatePiece and TSpecTreeNode directly, or catch the workbook the program's own
 * spreadsheet saves.
 */
#include "report/repexport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "engine/locale.h"
#include "expr/evalcompiled.h"
#include "expr/evalops.h"
#include "model/pricelist.h"
#include "model/report.h"
#include "model/resource.h"
#include "platform/cp1251.h"
#include "platform/spreadsheet.h"
#include "platform/tempdir.h"
#include "tests/report/report_support.h"
#include "tests/support/expr_support.h"
#include "tests/support/model_support.h"
#include "tests/support/test_paths.h"

namespace {

// The three commands sent after the value of a cell with default font, alignment and borders; they
// recur after almost every cell in the expected streams below.
const char* const kPlainFont = "[FORMAT.FONT(\"Arial\",10,False,False,False,False,0,False,False)]";
const char* const kLeftTop = "[ALIGNMENT(2,False,1,0)]";
const char* const kNoBorder = "[BORDER(0,0,0,0,0,FALSE,0,0,0,0,0)]";

// A scheme of three products (the first two in the offer) and one report template, exported
// against a recording spreadsheet.
class ReportExporterTest : public ::testing::Test {
 protected:
  // Bolt has ordering index 1 and Cabinet 2, so Bolt's detail row comes first. Report points into
  // the report Template creates, which works only because Template is declared, and so
  // initialized, before Report.
  ReportExporterTest()
      : Template(OfferTemplate(
            {{.Code = "A1",
              .Name = "Cabinet",
              .Price = 10,
              .PriceWithTaxes = 12,
              .OrderingIndex = 2},
             {.Code = "B2", .Name = "Bolt", .Price = 4, .PriceWithTaxes = 5, .OrderingIndex = 1},
             {.Code = "C3", .Name = "Unused", .Price = 1, .PriceWithTaxes = 1}})),
        Report(Template->AddReport()) {
    // Picture resources are written under this root during an export; the root is cleared in the
    // destructor body, which runs while Scratch still exists.
    SetExtractionRoot(Scratch.Path().string());
    // Quantities 1, 2.5 and 0 leave C3 out of the offer, since only positive quantities are
    // offered (see the BuildTree test), and make the report footer's total 1 x 10 + 2.5 x 4 = 20.
    SetQuantities({1, 2.5, 0});
  }
  ~ReportExporterTest() override { SetExtractionRoot(""); }

  // Products past the end of the vector keep their current quantity, so callers that shorten the
  // list must restore the rest themselves.
  void SetQuantities(const std::vector<long double>& quantities) {
    for (std::size_t i = 0; i < quantities.size(); ++i) {
      Template->PriceList()->Products(static_cast<int>(i))->Quantity = quantities[i];
    }
  }

  // A report of the given column widths whose bands hold the given numbers of rows.
  void Shape(const std::vector<int>& widths, const std::vector<int>& rows) {
    // Each width becomes a COLUMN.WIDTH of width / 8 in the commands, e.g. 100 gives 12.5 and 80
    // gives 10. Shape only adds, so calling it again on the same Report accumulates columns and
    // rows.
    for (int width : widths) Report->AddColumn()->Width = width;
    // Five bands in order: 0 report header, 1 group header, 2 detail (repeated per offered
    // product), 3 the band after the details, 4 report footer; rows must hold five counts.
    for (int band = 0; band < 5; ++band) {
      for (int r = 0; r < rows[static_cast<std::size_t>(band)]; ++r) Report->BandAt(band)->AddRow();
    }
  }

  // An empty output name leaves the workbook open in the spreadsheet; a name makes the exporter
  // save and close it. A fresh exporter is built per call, so nothing carries over between exports
  // but the template and the recorders.
  void Export(const std::string& outputFile = "") {
    TSpecReportExporter exporter(Template->PriceList(), Report);
    exporter.VariableValues = &Values;
    exporter.OutputFileName = outputFile;
    exporter.Export();
    // These two checks run only when Export returns normally: they prove the exporter drops its
    // spreadsheet connection and evaluator once done.
    EXPECT_EQ(exporter.Excel, nullptr);
    EXPECT_EQ(exporter.Expression, nullptr);
  }

  // The commands that carry a cell's value or number format.
  std::vector<std::string> CellValues() const;

  // Declared first so its folder exists before the constructor body uses its path and is removed
  // only after every other member is gone.
  ScratchFolder Scratch;
  // Fake host: tests set Processes to pretend the spreadsheet runs, and read Started, Sleeps and
  // ErrorBoxes afterwards.
  ScopedExcelHooks Host;
  // Records accepted commands in Commands, skips those listed in Rejected, and calls OnCommand for
  // each command it receives.
  ScriptedExcelServer Sheet;
  std::unique_ptr<TSpecTemplate> Template;
  TSpecReport* Report;
  // Handed to every exporter as its VariableValues.
  std::vector<std::string> Values;
};

// With EXCEL.EXE already listed, the exporter connects to it directly: no start, no waits, and a
// NEW(1) for a fresh workbook.
TEST_F(ReportExporterTest, SendsTheWholeReportToARunningSpreadsheetAndLeavesItOpen) {
  Shape({100, 32}, {1, 1, 1, 0, 1});
  Report->BandAt(bkReportHeader)->Rows(0)->Height = 30;
  Report->BandAt(bkReportFooter)->Rows(0)->Height = 20;
  // {cnn} is still 0 in the report header, before any group has begun, so the header cell reads
  // "Offer 0".
  SetText(CellOf(Report, 0, 0, 0), "Offer {cnn}", cdText);
  TSpecReportCell* picture = CellOf(Report, 0, 0, 1);
  picture->Content = ccPicture;
  picture->ImageResource = "logo";
  TSpecResource* logo = Template->AddResource("Logo");
  logo->Extension = "gif";
  logo->SetData({'G', 'I', 'F'});
  // The single group's name shows as "-" in the group header.
  SetText(CellOf(Report, 1, 0, 0), "{groupname}");
  SetText(CellOf(Report, 2, 0, 0), "{cpnn}");
  TSpecReportCell* name = CellOf(Report, 2, 0, 1);
  SetText(name, "{name}", cdText);
  name->Font.Style = fsBold;
  name->Paragraph = {.HAlign = 3, .VAlign = 2, .WordWrap = 1};
  name->Borders.SetLeft({1, 2});    // also the right side of the cell before it
  name->Borders.SetBottom({1, 1});  // also the top of the cell below: the footer's
  SetText(CellOf(Report, 4, 0, 0), "{total}", cdNumeric, "0.00");
  SetText(CellOf(Report, 4, 0, 1), "Sum: {Total}");
  // The group header row and both detail rows have no height set and get ROW.HEIGHT(18).
  Host.Processes = {"EXCEL.EXE"};

  Export();

  // The picture path goes into the command in the single-byte code page, so it is compared after
  // the same conversion.
  const std::string picturePath = Utf8ToCp1251(logo->TempFileName());
  EXPECT_EQ(ReadWholeFile(logo->TempFileName()), "GIF");
  // The picture cell sends only SELECT and INSERT.PICTURE, without FORMULA, font, alignment or
  // border commands. Text cells start with an apostrophe, numbers do not.
  const std::vector<std::string> expected = {
      // Connecting: the cell letters are read with errors ignored.
      "[ERROR(0)]", "[ERROR(1)]", "[NEW(1)]",
      // The column widths.
      "[SELECT(\"R1C1\")]", "[COLUMN.WIDTH(12.5)]", "[SELECT(\"R1C2\")]", "[COLUMN.WIDTH(4)]",
      // The report header.
      "[SELECT(\"R1C1\")]", "[FORMULA(\"'Offer 0\", \"R1C1\")]", kPlainFont, kLeftTop, kNoBorder,
      "[SELECT(\"R1C2\")]", "[INSERT.PICTURE(\"" + picturePath + "\")]", "[ROW.HEIGHT(30)]",
      // The group header.
      "[SELECT(\"R2C1\")]", "[FORMULA(\"-\", \"R2C1\")]", kPlainFont, kLeftTop, kNoBorder,
      "[SELECT(\"R2C2\")]", "[FORMULA(\"\", \"R2C2\")]", kPlainFont, kLeftTop, kNoBorder,
      "[ROW.HEIGHT(18)]",
      // The items by ordering index.
      "[SELECT(\"R3C1\")]", "[FORMULA(\"1\", \"R3C1\")]", kPlainFont, kLeftTop,
      "[BORDER(0,0,2,0,0,FALSE,0,0,0,0,0)]", "[SELECT(\"R3C2\")]", "[FORMULA(\"'Bolt\", \"R3C2\")]",
      "[FORMAT.FONT(\"Arial\",10,True,False,False,False,0,False,False)]", "[ALIGNMENT(4,True,2,0)]",
      "[BORDER(0,2,0,0,1,FALSE,0,0,0,0,0)]", "[ROW.HEIGHT(18)]", "[SELECT(\"R4C1\")]",
      "[FORMULA(\"2\", \"R4C1\")]", kPlainFont, kLeftTop, "[BORDER(0,0,2,0,0,FALSE,0,0,0,0,0)]",
      "[SELECT(\"R4C2\")]", "[FORMULA(\"'Cabinet\", \"R4C2\")]",
      "[FORMAT.FONT(\"Arial\",10,True,False,False,False,0,False,False)]", "[ALIGNMENT(4,True,2,0)]",
      "[BORDER(0,2,0,0,1,FALSE,0,0,0,0,0)]", "[ROW.HEIGHT(18)]",
      // The report footer: 2.5 x 4 + 1 x 10.
      "[SELECT(\"R5C1\")]", "[FORMAT.NUMBER(\"0.00\")]", "[FORMULA(\"20\", \"R5C1\")]", kPlainFont,
      kLeftTop, kNoBorder, "[SELECT(\"R5C2\")]", "[FORMULA(\"Sum: 20\", \"R5C2\")]", kPlainFont,
      kLeftTop, "[BORDER(0,0,0,1,0,FALSE,0,0,0,0,0)]", "[ROW.HEIGHT(20)]",
      // Left open, in front.
      "[SELECT(\"R1C1\")]", "[APP.MAXIMIZE]", "[APP.ACTIVATE]"};
  EXPECT_EQ(Sheet.Commands, expected);
  EXPECT_TRUE(Host.Started.empty());
  EXPECT_TRUE(Host.Sleeps.empty());
  EXPECT_TRUE(Host.ErrorBoxes.empty());
}

// A product photo in every detail row is written to the extraction folder once an export: the
// spreadsheet finds it where the first row put it. The next export writes it again.
TEST_F(ReportExporterTest, APictureIsExtractedOnceAnExport) {
  // Three detail rows, one per product, since all three quantities are positive.
  Shape({80}, {0, 0, 1, 0, 0});
  TSpecReportCell* picture = CellOf(Report, 2, 0, 0);
  picture->Content = ccPicture;
  picture->ImageResource = "photo";
  TSpecResource* photo = Template->AddResource("Photo");
  photo->Extension = "jpg";
  photo->SetData({'J', 'P', 'G'});
  SetQuantities({1, 2, 3});
  Host.Processes = {"EXCEL.EXE"};
  const std::string path = photo->TempFileName();
  std::vector<bool> found;
  // For each INSERT.PICTURE, records whether the file is on disk and then deletes it, so a later
  // row only finds it if the exporter wrote it again.
  Sheet.OnCommand = [&](const std::string& command) {
    if (!command.starts_with("[INSERT.PICTURE(")) return;
    EXPECT_EQ(command, "[INSERT.PICTURE(\"" + Utf8ToCp1251(path) + "\")]");
    found.push_back(std::filesystem::exists(path));
    std::filesystem::remove(path);
  };

  Export();
  Export();

  // Per export: the first row finds the file (true) and the next two find it gone (false), showing
  // the exporter writes it only once; the second export writes it afresh.
  EXPECT_EQ(found, (std::vector<bool>{true, false, false, true, false, false}));
}

TEST_F(ReportExporterTest, AWorkbookLeftOpenTakesTheTemplatesNameAsItsTitle) {
  // Quotes in the name are doubled in SUMMARY.INFO, a 300-character name is cut to 255, and an
  // empty name sends no SUMMARY.INFO at all.
  const struct {
    std::string Name;
    std::vector<std::string> Ending;
  } cases[] = {
      {"Offer \"A\"", {"[SUMMARY.INFO(\"Offer \"\"A\"\"\")]", "[SELECT(\"R1C1\")]"}},
      {std::string(300, 'x'),
       {"[SUMMARY.INFO(\"" + std::string(255, 'x') + "\")]", "[SELECT(\"R1C1\")]"}},
      {"", {"[COLUMN.WIDTH(10)]", "[SELECT(\"R1C1\")]"}},
      // A title the spreadsheet refuses (rejected commands are not recorded) leaves the
      // workbook still handed over.
      {"Refused", {"[COLUMN.WIDTH(10)]", "[SELECT(\"R1C1\")]"}},
  };
  Host.Processes = {"EXCEL.EXE"};
  Sheet.Rejected = {"[SUMMARY.INFO(\"Refused\")]"};
  // Report is reused across cases, so columns pile up; only the last four commands are compared,
  // which the extra columns do not reach.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Sheet.Commands.clear();
    Shape({80}, {0, 0, 0, 0, 0});
    Report->SetName(c.Name);
    Export();
    ASSERT_GE(Sheet.Commands.size(), 4u);
    // The last four commands are the title (or the last column width), SELECT R1C1, APP.MAXIMIZE
    // and APP.ACTIVATE; the first two are compared here.
    const std::vector<std::string> ending(Sheet.Commands.end() - 4, Sheet.Commands.end() - 2);
    EXPECT_EQ(ending, c.Ending);
    EXPECT_EQ(Sheet.Commands.back(), "[APP.ACTIVATE]");
  }
}

TEST_F(ReportExporterTest, StartsTheSpreadsheetWhenNeededAndSavesToTheOutputFile) {
  Shape({80}, {0, 0, 1, 0, 0});
  SetText(CellOf(Report, 2, 0, 0), "{code}");
  // No process is listed at first, so the exporter must start the registered program and then poll
  // for it.
  RegisterExcelProgram(Host);
  // The started program shows up in the process list after the second wait.
  Host.OnSleep = [this](std::uint32_t) {
    // Runs on each recorded sleep: on the second, the process appears, so polling stops after two
    // 200 ms waits.
    if (Host.Sleeps.size() == 2) Host.Processes = {"EXCEL.EXE"};
  };
  const std::string output = "C:\\Offers\\offer 1.xls";

  Export(output);

  ASSERT_EQ(Host.Started.size(), 1u);
  EXPECT_NE(Host.Started[0].find("EXCEL.EXE"), std::string::npos) << Host.Started[0];
  EXPECT_EQ(Host.Sleeps, (std::vector<std::uint32_t>{200, 200}));
  // The detail rows come in ordering index order, B2 then A1. With an output file, the workbook is
  // saved and closed, and the program the exporter started is quit.
  const std::vector<std::string> expected = {
      "[ERROR(0)]",
      "[ERROR(1)]",  // no new workbook: the started one has its own
      "[SELECT(\"R1C1\")]",
      "[COLUMN.WIDTH(10)]",
      "[SELECT(\"R1C1\")]",
      "[FORMULA(\"B2\", \"R1C1\")]",
      kPlainFont,
      kLeftTop,
      kNoBorder,
      "[ROW.HEIGHT(18)]",
      "[SELECT(\"R2C1\")]",
      "[FORMULA(\"A1\", \"R2C1\")]",
      kPlainFont,
      kLeftTop,
      kNoBorder,
      "[ROW.HEIGHT(18)]",
      "[SAVE.AS(\"C:\\Offers\\offer 1.xls\")]",
      "[FILE.CLOSE]",
      "[QUIT]"};
  EXPECT_EQ(Sheet.Commands, expected);
  EXPECT_TRUE(Host.ErrorBoxes.empty());
}

TEST_F(ReportExporterTest, SavingWithTheSpreadsheetRunningDoesNotQuitIt) {
  Shape({80}, {1, 0, 0, 0, 0});
  TSpecReportCell* picture = CellOf(Report, 0, 0, 0);
  picture->Content = ccPicture;
  // The cell names a resource the template lacks, so nothing is inserted and no formatting is sent
  // for it.
  picture->ImageResource = "no such picture";  // only selected
  Host.Processes = {"EXCEL.EXE"};
  Export("out.xls");
  // No QUIT after FILE.CLOSE: the spreadsheet was running before the export, so it is left
  // running.
  const std::vector<std::string> expected = {
      "[ERROR(0)]",         "[ERROR(1)]",         "[NEW(1)]",         "[SELECT(\"R1C1\")]",
      "[COLUMN.WIDTH(10)]", "[SELECT(\"R1C1\")]", "[ROW.HEIGHT(18)]", "[SAVE.AS(\"out.xls\")]",
      "[FILE.CLOSE]"};
  EXPECT_EQ(Sheet.Commands, expected);
}

TEST_F(ReportExporterTest, ASpreadsheetThatCannotBeStartedIsReportedInABoxAndNothingRaised) {
  // StartResult is what the fake start returns; these cases treat 2 as a failed start and 33 as a
  // start that succeeded. Sleeps is how many waits come before giving up.
  struct Case {
    std::string name;
    bool Registered;
    std::uint32_t StartResult;
    std::size_t Sleeps;
  };
  const Case cases[] = {
      {"no program registered", false, 33, 0},
      {"the start fails", true, 2, 0},
      {"started but never running", true, 33, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh hooks per case, so boxes and sleeps are counted per case.
    ScopedExcelHooks host;
    if (c.Registered) RegisterExcelProgram(host);
    host.StartResult = c.StartResult;
    Shape({80}, {1, 0, 0, 0, 0});
    // Failing to connect must show one error box, never throw; the third case gives up after 30
    // waits.
    EXPECT_NO_THROW(Export());
    EXPECT_EQ(host.ErrorBoxes, (std::vector<std::string>{"Error: Unable to connect to Excel..."}));
    EXPECT_EQ(host.Sleeps.size(), c.Sleeps);
    // Sheet is never cleared here, so this also shows no case sent a single command.
    EXPECT_TRUE(Sheet.Commands.empty());
  }
}

// Each case builds a new report whose only detail row fails; its cell is R1C1, because the report
// header band is empty.
TEST_F(ReportExporterTest, AnErrorInACellEndsTheExportThereAndPassesOn) {
  struct Case {
    std::string name;
    std::string Formula;
    std::uint8_t Type;
    std::string Message;
  };
  const Case cases[] = {
      {"a numeric cell with a text", "{name}", cdNumeric, "Invalid typecast."},
      {"a name nobody knows", "{nosuch}", cdText, "Invalid variable name: \"NOSUCH\"\r\n1"},
      {"a function of the wizard only", "{firstitem()}", cdAuto,
       "Invalid function name: \"FIRSTITEM\"\r\n1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet.Commands.clear();
    // ClearReports leaves Report dangling, so it is replaced at once.
    Template->ClearReports();
    Report = Template->AddReport();
    Shape({80}, {0, 0, 1, 0, 1});
    SetText(CellOf(Report, 2, 0, 0), c.Formula, c.Type);
    Host.Processes = {"EXCEL.EXE"};
    EXPECT_RAISES(Export(), c.Message);
    // Nothing goes after the failed cell's selection but the close of the unsaved workbook.
    ASSERT_GE(Sheet.Commands.size(), 2u);
    EXPECT_EQ(Sheet.Commands[Sheet.Commands.size() - 2], "[SELECT(\"R1C1\")]");
    EXPECT_EQ(Sheet.Commands.back(), "[FILE.CLOSE(FALSE)]");
  }
}

// The cleanup that closes a failed export's workbook runs while the export's error unwinds:
// whatever it meets, a failed allocation too, the error that ended the export is the one that
// passes on.
TEST_F(ReportExporterTest, WhateverTheCleanupMeetsTheExportsOwnErrorPassesOn) {
  // Raise is what the spreadsheet does when asked to close the failed workbook.
  struct Row {
    const char* Name;
    std::function<void()> Raise;
  };
  const Row rows[] = {
      {"an error of the spreadsheet", [] { throw ExcelError("gone"); }},
      {"no memory", [] { throw std::bad_alloc(); }},
      {"anything else", [] { throw 42; }},
  };
  Shape({80}, {0, 0, 1, 0, 0});
  SetText(CellOf(Report, 2, 0, 0), "{name}", cdNumeric);
  Host.Processes = {"EXCEL.EXE"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Captures row by reference; row lives in the array, which outlives the loop.
    Sheet.OnCommand = [&row](const std::string& command) {
      if (command == "[FILE.CLOSE(FALSE)]") row.Raise();
    };
    // A numeric cell holding a product name fails with "Invalid typecast."; that message must
    // survive whatever the close throws.
    EXPECT_RAISES(Export(), "Invalid typecast.");
  }
}

// Keeps only FORMULA and FORMAT.NUMBER commands, in the order sent; rfind at position 0 is a
// prefix test.
std::vector<std::string> ReportExporterTest::CellValues() const {
  std::vector<std::string> values;
  for (const std::string& command : Sheet.Commands) {
    if (command.rfind("[FORMULA(", 0) == 0 || command.rfind("[FORMAT.NUMBER(", 0) == 0) {
      values.push_back(command);
    }
  }
  return values;
}

// Each case runs under both separators. Under "," every format has its point and comma swapped,
// except inside quotes or after a backslash; a text cell's value keeps its point.
TEST_F(ReportExporterTest, CellValuesFollowTheirDataTypeAndTheLocaleSeparator) {
  struct Case {
    std::string name;
    std::string Formula;
    std::uint8_t Type;
    std::string Format;
    std::vector<std::string> Point;  // under "."
    std::vector<std::string> Comma;  // under ","
  };
  const Case cases[] = {
      {"an automatic number with its format",
       "12.5",
       cdAuto,
       "0.00",
       {"[FORMAT.NUMBER(\"0.00\")]", "[FORMULA(\"12.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"0,00\")]", "[FORMULA(\"12,5\", \"R1C1\")]"}},
      {"a text number keeps its point",
       "{12.5}",
       cdText,
       "0.00",
       {"[FORMAT.NUMBER(\"0.00\")]", "[FORMULA(\"'12.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"0,00\")]", "[FORMULA(\"'12.5\", \"R1C1\")]"}},
      // The spreadsheet reads every format in the locale's convention, whatever the value.
      {"a formula's format goes in the locale's convention",
       "=R1C1/4",
       cdAuto,
       "0.00",
       {"[FORMAT.NUMBER(\"0.00\")]", "[FORMULA(\"=R1C1/4\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"0,00\")]", "[FORMULA(\"=R1C1/4\", \"R1C1\")]"}},
      {"a formula's grouped format goes in the locale's convention",
       "=R1C1+R2C1",
       cdAuto,
       "#,##0.00",
       {"[FORMAT.NUMBER(\"#,##0.00\")]", "[FORMULA(\"=R1C1+R2C1\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"#.##0,00\")]", "[FORMULA(\"=R1C1+R2C1\", \"R1C1\")]"}},
      {"a numeric expression",
       "{1/4}",
       cdNumeric,
       "",
       {"[FORMULA(\"0.25\", \"R1C1\")]"},
       {"[FORMULA(\"0,25\", \"R1C1\")]"}},
      {"date and time converts as numeric",
       "{price}",
       cdDateTime,
       "",
       {"[FORMULA(\"10\", \"R1C1\")]"},
       {"[FORMULA(\"10\", \"R1C1\")]"}},
      {"a string constant loses its quotes",
       "\"quoted\"",
       cdAuto,
       "",
       {"[FORMULA(\"quoted\", \"R1C1\")]"},
       {"[FORMULA(\"quoted\", \"R1C1\")]"}},
      {"inner quotes are kept, doubled in the command",
       "a \"b\"",
       cdAuto,
       "",
       {"[FORMULA(\"a \"\"b\"\"\", \"R1C1\")]"},
       {"[FORMULA(\"a \"\"b\"\"\", \"R1C1\")]"}},
      {"an empty formula",
       "",
       cdAuto,
       "",
       {"[FORMULA(\"\", \"R1C1\")]"},
       {"[FORMULA(\"\", \"R1C1\")]"}},
      {"a thousands separator trades places with the decimal one",
       "1234.5",
       cdNumeric,
       "#,##0.00",
       {"[FORMAT.NUMBER(\"#,##0.00\")]", "[FORMULA(\"1234.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"#.##0,00\")]", "[FORMULA(\"1234,5\", \"R1C1\")]"}},
      {"quoted and escaped format characters are kept",
       "1234.5",
       cdAuto,
       "#,##0.0 \"p.,\"\\.",
       {"[FORMAT.NUMBER(\"#,##0.0 \"\"p.,\"\"\\.\")]", "[FORMULA(\"1234.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"#.##0,0 \"\"p.,\"\"\\.\")]", "[FORMULA(\"1234,5\", \"R1C1\")]"}},
      {"quoted points of an ungrouped format are kept",
       "2.5",
       cdNumeric,
       "0.0 \"p.\"",
       {"[FORMAT.NUMBER(\"0.0 \"\"p.\"\"\")]", "[FORMULA(\"2.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"0,0 \"\"p.\"\"\")]", "[FORMULA(\"2,5\", \"R1C1\")]"}},
      {"a text cell's grouped format goes in the locale's convention",
       "1234.5",
       cdText,
       "#,##0.00",
       {"[FORMAT.NUMBER(\"#,##0.00\")]", "[FORMULA(\"'1234.5\", \"R1C1\")]"},
       {"[FORMAT.NUMBER(\"#.##0,00\")]", "[FORMULA(\"'1234.5\", \"R1C1\")]"}},
  };
  Host.Processes = {"EXCEL.EXE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char separator : {'.', ','}) {
      SCOPED_TRACE(separator);
      // Sets the locale's decimal separator for this scope only.
      SeparatorGuard guard(separator);
      Sheet.Commands.clear();
      Template->ClearReports();
      Report = Template->AddReport();
      Shape({80}, {1, 0, 0, 0, 0});
      SetText(CellOf(Report, 0, 0, 0), c.Formula, c.Type, c.Format);
      // {price} needs an item: a one-row detail band with the first product only.
      if (c.Formula == "{price}") {
        Report->BandAt(bkReportHeader)->ClearRows();
        Report->BandAt(bkReportDetail)->AddRow();
        SetText(CellOf(Report, 2, 0, 0), c.Formula, c.Type, c.Format);
        SetQuantities({1, 0, 0});
      }
      Export();
      EXPECT_EQ(CellValues(), separator == '.' ? c.Point : c.Comma);
      // Restores the fixture's quantities, which the {price} case changed.
      SetQuantities({1, 2.5, 0});
    }
  }
}

// What reaches the spreadsheet for a cell text of each data type: a Text cell sends the text as
// the template produced it, an automatic cell makes only decimal numbers numbers (hex texts
// stay as written), Numeric and Date and Time cells convert every value text to a number.
TEST_F(ReportExporterTest, CellTextsLookingLikeNumbersReachTheSheetByTheirDataType) {
  // The FORMULA argument under "." and under ","; an error message when the export stops.
  struct Sent {
    std::string Point;
    // Defaults to a copy of Point; this works because Point is declared, and so set, first. Only
    // cases whose number has a decimal separator give a second string.
    std::string Comma = Point;
  };
  struct Case {
    std::string Formula;
    Sent Auto;
    Sent Text;
    Sent Numeric;  // Date and Time converts the same way
  };
  // As Numeric, "$20", "x10" and "0x1F" read as hex 32, 16 and 31; a quoted "0x1F" is a string
  // constant and gives 0. A Text cell always gets a leading apostrophe, except for an empty text.
  const Case cases[] = {
      {"$20", {"$20"}, {"'$20"}, {"32"}},
      {"x10", {"x10"}, {"'x10"}, {"16"}},
      {"0x1F", {"0x1F"}, {"'0x1F"}, {"31"}},
      {"1E5", {"100000"}, {"'1E5"}, {"100000"}},
      {"1.50", {"1.5", "1,5"}, {"'1.50"}, {"1.5", "1,5"}},
      {"007", {"7"}, {"'007"}, {"7"}},
      {"{\"$20\"}", {"$20"}, {"'$20"}, {"32"}},
      {"\"0x1F\"", {"0x1F"}, {"'0x1F"}, {"0"}},
      {"Bolt", {"Bolt"}, {"'Bolt"}, {"Invalid typecast."}},
      {"", {""}, {""}, {"0"}},
      {"-3.25", {"-3.25", "-3,25"}, {"'-3.25"}, {"-3.25", "-3,25"}},
      {".", {"."}, {"'."}, {"0"}},
      {"1E", {"1E"}, {"'1E"}, {"1"}},
      {" 12 ", {" 12 "}, {"' 12 "}, {"12"}},
      {"+.5e-1", {"0.05", "0,05"}, {"'+.5e-1"}, {"0.05", "0,05"}},
      {"=1+1", {"=1+1"}, {"'=1+1"}, {"Invalid typecast."}},
      // Quotes stay, doubled in the command; a formula's string constants with them.
      {"a \"b\"", {"a \"\"b\"\""}, {"'a \"\"b\"\""}, {"Invalid typecast."}},
      {R"("a \\\"b\\\"")", {"a \"\"b\"\""}, {"'a \"\"b\"\""}, {"0"}},
      {"=IF(R[-1]C>0,\"yes\",\"no\")",
       {"=IF(R[-1]C>0,\"\"yes\"\",\"\"no\"\")"},
       {"'=IF(R[-1]C>0,\"\"yes\"\",\"\"no\"\")"},
       {"Invalid typecast."}},
      // An apostrophe of the text itself is kept: the spreadsheet drops only a second one.
      {"'abc", {"''abc"}, {"''abc"}, {"Invalid typecast."}},
      {"'", {"''"}, {"''"}, {"Invalid typecast."}},
      // A number cell holds a number: the largest of 15 digits, or 0, where the general
      // format's rounding would leave the double range.
      {"1.7976931348623157E308",
       {"1.79769313486231E308", "1,79769313486231E308"},
       {"'1.7976931348623157E308"},
       {"1.79769313486231E308", "1,79769313486231E308"}},
      {"-1.7976931348623157E308",
       {"-1.79769313486231E308", "-1,79769313486231E308"},
       {"'-1.7976931348623157E308"},
       {"-1.79769313486231E308", "-1,79769313486231E308"}},
      {"1.7976931348623E308",
       {"1.7976931348623E308", "1,7976931348623E308"},
       {"'1.7976931348623E308"},
       {"1.7976931348623E308", "1,7976931348623E308"}},
      {"1E-400", {"0"}, {"'1E-400"}, {"0"}},
      {"-1E-400", {"0"}, {"'-1E-400"}, {"0"}},
      {"1E-310", {"1E-310", "1E-310"}, {"'1E-310"}, {"1E-310"}},
  };
  Host.Processes = {"EXCEL.EXE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Formula);
    for (const char separator : {'.', ','}) {
      SCOPED_TRACE(separator);
      SeparatorGuard guard(separator);
      // Date and Time cells share the Numeric expectations.
      const std::pair<std::uint8_t, const Sent*> types[] = {
          {cdAuto, &c.Auto}, {cdText, &c.Text}, {cdNumeric, &c.Numeric}, {cdDateTime, &c.Numeric}};
      for (const auto& [type, sent] : types) {
        SCOPED_TRACE(static_cast<int>(type));
        const std::string& expected = separator == '.' ? sent->Point : sent->Comma;
        Sheet.Commands.clear();
        Template->ClearReports();
        Report = Template->AddReport();
        Shape({80}, {1, 0, 0, 0, 0});
        SetText(CellOf(Report, 0, 0, 0), c.Formula, type);
        // An expectation starting with "Invalid" is the error Export must raise; such a cell sends
        // no value to check.
        if (expected.rfind("Invalid", 0) == 0) {
          EXPECT_RAISES(Export(), expected);
          continue;
        }
        Export();
        EXPECT_EQ(CellValues(),
                  (std::vector<std::string>{"[FORMULA(\"" + expected + "\", \"R1C1\")]"}));
      }
    }
  }
}

// The exporter against the program's own spreadsheet, whose workbook is caught as it is
// saved: each cell holds what its template wrote, with its format, under either separator.
TEST(ReportExporterSheetTest, CellsReachTheProgramsSpreadsheetAsTheTemplateWroteThem) {
  using Kind = TSheetCellKind;
  // Stored is the kind of cell the saved workbook holds; Text is compared for text and formula
  // cells, Number for numbers.
  struct Row {
    std::uint8_t Type;
    std::string Formula;
    std::string Format;
    Kind Stored;
    std::string Text = {};  // of a text or a formula
    double Number = 0;
  };
  // R1C1 references are stored as A1 references, e.g. R1C1 as $A$1. Numbers past the double range
  // (1E309, 1E4000) are stored as the largest 15-digit value, and 1E-400 as 0. Formats are stored
  // as written under either separator.
  const Row rows[] = {
      {cdNumeric, "{1/4}", "0.00", Kind::Number, "", 0.25},
      {cdAuto, "1234.5", "#,##0.00", Kind::Number, "", 1234.5},
      {cdText, "1234.5", "#,##0.00", Kind::Text, "1234.5"},
      // Formulas keep their formats, whose separators the spreadsheet reads in the locale's
      // convention, and their string constants.
      {cdAuto, "=R1C1/4", "0.00", Kind::Formula, "$A$1/4"},
      {cdAuto, "=R1C1+R2C1", "#,##0.00 \"p.,\"", Kind::Formula, "$A$1+$A$2"},
      {cdAuto, "=IF(R1C1>0,\"yes\",\"no \"\"x\"\"\")", "", Kind::Formula,
       "IF($A$1>0,\"yes\",\"no \"\"x\"\"\")"},
      // Quotes and apostrophes of a text stay; a text that is one string constant shows its
      // content.
      {cdText, "Acme \"Best\"", "", Kind::Text, "Acme \"Best\""},
      {cdAuto, "Acme \"Best\"", "", Kind::Text, "Acme \"Best\""},
      {cdAuto, "\"Acme\"", "", Kind::Text, "Acme"},
      {cdAuto, "'abc", "", Kind::Text, "'abc"},
      {cdAuto, "'", "", Kind::Text, "'"},
      {cdText, "'", "", Kind::Text, "'"},
      // Number cells hold numbers at the ends of the double range.
      {cdNumeric, "1.7976931348623157E308", "", Kind::Number, "", 1.79769313486231E308},
      {cdAuto, "-1.7976931348623157E308", "", Kind::Number, "", -1.79769313486231E308},
      {cdNumeric, "1E309", "", Kind::Number, "", 1.79769313486231E308},
      {cdNumeric, "-1E309", "", Kind::Number, "", -1.79769313486231E308},
      {cdNumeric, "1E4000", "", Kind::Number, "", 1.79769313486231E308},
      {cdAuto, "-1E4000", "", Kind::Number, "", -1.79769313486231E308},
      {cdNumeric, "1E-400", "", Kind::Number, "", 0},
      {cdAuto, "1E-400", "", Kind::Number, "", 0},
  };
  ScratchFolder scratch;
  std::optional<TWorkbook> saved;
  // Fills saved when the program's spreadsheet saves a workbook.
  CatchSaves catchSaves(saved);
  for (const char separator : {'.', ','}) {
    SCOPED_TRACE(separator);
    SeparatorLocale locale(separator);
    const std::unique_ptr<TSpecTemplate> templ = OfferTemplate({});
    TSpecReport* report = templ->AddReport();
    report->AddColumn();
    TSpecReportBand* header = report->BandAt(bkReportHeader);
    for (const Row& row : rows) {
      // One header row per case, so row i sits in sheet row i + 1, column 1.
      header->AddRow();
      SetText(header->Rows(header->RowCount() - 1)->Cells(0), row.Formula, row.Type, row.Format);
    }
    // Cleared so a workbook from the first separator cannot pass the has_value check for the
    // second.
    saved.reset();
    ExportOffer(*templ, report, scratch.File("offer.xlsx"));
    ASSERT_TRUE(saved.has_value());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      const Row& row = rows[i];
      SCOPED_TRACE(row.Formula);
      const TSheetCell* cell = saved->Cell(static_cast<std::uint32_t>(i + 1), 1);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->Kind, row.Stored);
      EXPECT_EQ(cell->Text, row.Text);
      EXPECT_EQ(cell->Number, row.Number);
      EXPECT_EQ(saved->FormatOf(*cell).NumberFormat, row.Format);
    }
  }
}

// Each band's one cell shows {pnn}|{cnn}|{cpnn}|{total}|{code}|{groupname}. Traced for two items:
// B2's detail row shows total 0 and A1's shows 10 (B2's 2.5 x 4), so a detail row's total excludes
// its own item; the two bands after the details show the full 20.
TEST_F(ReportExporterTest, FieldsSeeTheCountersAndTotalsOfEachBand) {
  struct Case {
    std::string name;
    std::vector<long double> Quantities;
    std::vector<std::string> Rows;
  };
  const Case cases[] = {
      {"two items",
       {1, 2.5, 0},
       {"0|0|0|0||", "0|1|0|0||-", "1|1|1|0|B2|-", "2|1|2|10|A1|-", "2|1|2|20||-", "2|1|2|20||"}},
      {"no item", {0, 0, -1}, {"0|0|0|0||", "0|1|0|0||-", "0|1|0|0||-", "0|1|0|0||"}},
  };
  Host.Processes = {"EXCEL.EXE"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet.Commands.clear();
    Template->ClearReports();
    Report = Template->AddReport();
    Shape({80}, {1, 1, 1, 1, 1});
    for (int band = 0; band < 5; ++band) {
      SetText(CellOf(Report, band, 0, 0), "{pnn}|{cnn}|{cpnn}|{total}|{code}|{groupname}", cdText);
    }
    SetQuantities(c.Quantities);
    Export();
    std::vector<std::string> rows;
    for (std::size_t i = 0; i < c.Rows.size(); ++i) {
      const std::string cell = "R" + std::to_string(i + 1) + "C1";
      rows.push_back("[FORMULA(\"'" + c.Rows[i] + "\", \"" + cell + "\")]");
    }
    EXPECT_EQ(CellValues(), rows);
  }
}

// Products with quantity 0 or below are left out; the rest are sorted by ordering index, and ties
// ("five", "five again") keep price-list order.
TEST_F(ReportExporterTest, BuildTreeHoldsOneGroupOfTheOfferedProductsByOrderingIndex) {
  const auto templ = OfferTemplate({{.Code = "five", .OrderingIndex = 5},
                                    {.Code = "one", .OrderingIndex = 1},
                                    {.Code = "five again", .OrderingIndex = 5},
                                    {.Code = "zero", .OrderingIndex = 0},
                                    {.Code = "negative", .OrderingIndex = 0},
                                    {.Code = "three", .OrderingIndex = 3}});
  const long double quantities[] = {1, 2, 0.5, 0, -1, 4};
  for (int i = 0; i < 6; ++i) templ->PriceList()->Products(i)->Quantity = quantities[i];
  TSpecReportExporter exporter(templ->PriceList(), templ->AddReport());
  // BuildTree puts every product under the root category, which must be set first; the single
  // group's data is that category.
  exporter.RootCategory.reset(new TSpecCategory(templ->PriceList()));
  const std::unique_ptr<TSpecTreeNode> tree = exporter.BuildTree();
  ASSERT_EQ(tree->Count(), 1);
  const TSpecTreeNode* group = tree->Children(0);
  EXPECT_EQ(group->Data(), exporter.RootCategory.get());
  EXPECT_EQ(group->Parent(), tree.get());
  std::vector<std::string> codes;
  for (int i = 0; i < group->Count(); ++i) {
    codes.push_back(static_cast<const TSpecProduct*>(group->Children(i)->Data())->Code);
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"one", "three", "five", "five again"}));
  // Children beyond the last index gives null rather than failing.
  EXPECT_EQ(group->Children(4), nullptr);

  // The same order as inserting each offered product with InsertSorted in price-list order.
  TSpecTreeNode sorted(nullptr, nullptr);
  for (int i = 0; i < 6; ++i) {
    if (quantities[i] > 0) sorted.InsertSorted(templ->PriceList()->Products(i));
  }
  ASSERT_EQ(sorted.Count(), group->Count());
  for (int i = 0; i < sorted.Count(); ++i) {
    EXPECT_EQ(sorted.Children(i)->Data(), group->Children(i)->Data());
  }
}

// Position is 1-based and moves past each piece. A backslash escapes braces and itself, and a
// trailing lone backslash is dropped. An unclosed brace still evaluates ("{2*3" gives 6), and "{}"
// gives an empty piece.
TEST_F(ReportExporterTest, NextTemplatePieceSplitsLiteralsAndExpressions) {
  struct Case {
    std::string Formula;
    std::vector<std::string> Pieces;
    std::string Error = {};
  };
  const Case cases[] = {
      {"plain text", {"plain text"}},
      {"a\\{b\\}c", {"a{b}c"}},
      {"Sum: {Total}", {"Sum: ", "20"}},
      {"{1+1}{\"x\"}!", {"2", "x", "!"}},
      {"{concat(\\\"a\\}\\\", \"b\")}", {"a}b"}},
      {"back\\\\slash\\", {"back\\slash"}},
      {"{2*3", {"6"}},
      {"{}", {""}},
      {"x{nosuch}", {"x"}, "Invalid variable name: \"NOSUCH\"\r\n1"},
      {"{1+}", {}, "Unterminated expression"},
  };
  TSpecReportExporter exporter(Template->PriceList(), Report);
  // Resolves names in expressions against the exporter, so {Total} reads exporter.Total, set to 20
  // below.
  TReportEvalProvider provider(&exporter);
  exporter.Expression = std::make_unique<TEvalCompiledTexts>();
  exporter.Expression->Provider = &provider;
  exporter.Total = 20;
  // The second time round every piece comes from what the first one kept of it.
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.Formula + (round ? " again" : ""));
      std::vector<std::string> pieces;
      std::int32_t position = 1;
      std::string piece;
      try {
        while (position <= static_cast<std::int32_t>(c.Formula.size())) {
          const std::int32_t before = position;
          exporter.NextTemplatePiece(c.Formula, position, piece);
          // Each call must move forward, or the loop would never end.
          ASSERT_GT(position, before);
          pieces.push_back(piece);
        }
        EXPECT_TRUE(c.Error.empty()) << "nothing raised";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, c.Error.size()), c.Error);
        EXPECT_FALSE(c.Error.empty()) << e.what();
      }
      EXPECT_EQ(pieces, c.Pieces);
      // Called once more at the end, it must return an empty piece.
      exporter.NextTemplatePiece(c.Formula, position, piece);
      EXPECT_EQ(piece, "");  // past the end
    }
}

// Children are keyed by their data pointer: adding or inserting data already present keeps the
// existing child.
TEST(SpecTreeNodeTest, ChildrenAreFoundByTheirDataAndKeptOnce) {
  int a = 0, b = 0, c = 0;
  TSpecTreeNode root(nullptr, nullptr);
  // Add returns the child's index, the existing one for data already present: a's second Add gives
  // 0.
  EXPECT_EQ(root.Add(&a), 0);
  EXPECT_EQ(root.Add(&b), 1);
  EXPECT_EQ(root.Add(&a), 0);
  // After inserting c at 0, the order is c, a, b; inserting b again changes nothing, so b's index
  // is 2.
  root.InsertAt(0, &c);
  root.InsertAt(0, &b);  // present: nothing
  ASSERT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Children(0)->Data(), &c);
  EXPECT_EQ(root.IndexOfData(&b), 2);
  EXPECT_EQ(root.IndexOfData(nullptr), -1);
  // Deleting past the end is ignored; deleting index 0 removes c.
  root.Delete(5);
  root.Delete(0);
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Children(-1), nullptr);
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

}  // namespace
