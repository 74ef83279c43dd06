/*
 * Tests the spreadsheet service end to end by sending it execute texts of bracketed commands and
 * then inspecting the active workbook: its cells, looks, sizes, pictures and files. Most cases
 * build a fresh TSpreadsheetService, so each starts from one empty Book1, and table-driven cases
 * loop over rows with SCOPED_TRACE naming the failing input. Export cases install a
 * RecordingDesktop and a fixed Today, so file names, shell calls and messages can be compared
 * exactly. Saving cases check what reaches the disk, some through outside readers of the written
 * file. The last case checks the process-wide ProgramSpreadsheet and its claim on the service
 * name.
 */
#include "platform/spreadsheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/cp1251.h"
#include "platform/messages.h"
#include "platform/shell.h"
#include "tests/platform/spreadsheet_support.h"
#include "tests/support/test_paths.h"

namespace {

// The explicit length of 70 is needed because the bytes contain zeros, which would end a
// construction from a plain C string early.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\xda\x63"
    "\x64\x60\xf8\x5f\x0f\x00\x02\x87\x01\x80\xeb\x47\xba\x92\x00\x00\x00\x00\x49\x45\x4e\x44"
    "\xae\x42\x60\x82",
    70);

std::string Selection(TSpreadsheetService& service) {
  return service.Request("System", "Selection").value_or("<none>");
}

// The commands share one service, so each SELECT sets the active cell that the following relative
// SELECT and FORMULA start from.
TEST(SpreadsheetService, ACommandTableBuildsTheWorkbook) {
  TSpreadsheetService service;
  const char* commands[] = {
      "[SELECT(\"R2C3\")]",
      "[FORMULA(\"Total\")]",
      "[SELECT(\"R[1]C\")]",
      "[FORMULA(\"12.5\")]",
      "[SELECT(\"RC[-1]\")]",
      "[FORMULA(\"=SUM(R[2]C[2])\", \"R1C1\")]",
      "[SELECT(\"R3C3\")]",
      "[FORMAT.NUMBER(\"0.00\")]",
      "[FORMAT.FONT(\"Arial\",10,True,False,True,False,3,False,False)]",
      "[ALIGNMENT(4,True,2,0)]",
      "[BORDER(0,1,2,0,6,FALSE,0,0,0,0,0)]",
      "[COLUMN.WIDTH(12.5)]",
      "[ROW.HEIGHT(20)]",
      "  [select(\"r[-1]c[-2]\")] [formula(7)][Formula(TRUE, \"R4C4\")]  ",
  };
  // Each command is its own execute text. The last one also shows several commands in one text,
  // lower- and mixed-case names, and blanks around the brackets.
  for (const char* command : commands) EXPECT_TRUE(Exec(service, command)) << command;

  const TWorkbook& book = *service.ActiveWorkbook();
  EXPECT_EQ(ValueOf(book, 2, 3), "t:Total");
  EXPECT_EQ(ValueOf(book, 3, 3), "n:12.5");
  // R[2]C[2] is taken relative to the target R1C1, not to the active R3C2. That gives R3C3,
  // written in A1 form as C3.
  EXPECT_EQ(ValueOf(book, 1, 1), "f:SUM(C3)");
  // From the active R3C3, r[-1]c[-2] selects R2C1, where the unquoted 7 lands.
  EXPECT_EQ(ValueOf(book, 2, 1), "n:7");
  // The unquoted TRUE is kept as a Boolean whose Number is 1.
  EXPECT_EQ(ValueOf(book, 4, 4), "b:1");
  EXPECT_EQ(book.ActiveRow, 2u);
  EXPECT_EQ(book.ActiveColumn, 1u) << "an address in FORMULA does not move the active cell";

  // Every formatting command ran after SELECT("R3C3"), so that one cell's look holds all the
  // properties checked below.
  const TSheetFormat& look = book.FormatOf(*book.Cell(3, 3));
  EXPECT_EQ(look.NumberFormat, "0.00");
  EXPECT_EQ(look.FontName, "Arial");
  EXPECT_EQ(look.FontSize, 10);
  EXPECT_TRUE(look.Bold);
  EXPECT_FALSE(look.Italic);
  EXPECT_TRUE(look.Underline);
  EXPECT_EQ(look.FontColor, 3);
  EXPECT_EQ(look.HAlign, 4);
  EXPECT_EQ(look.VAlign, 2);
  EXPECT_TRUE(look.Wrap);
  // With an outline of 0, the four side styles are taken as given, in the order 1, 2, 0, 6.
  EXPECT_EQ(std::to_array(look.Borders), (std::array<std::uint8_t, 4>{1, 2, 0, 6}));
  EXPECT_EQ(book.FormatOf(*book.Cell(2, 3)), TSheetFormat()) << "other cells keep the default";
  // Only the column and row of the active R3C3 are sized, each keyed by its index 3.
  EXPECT_EQ(book.ColumnWidths, (std::map<std::uint32_t, double>{{3, 12.5}}));
  EXPECT_EQ(book.RowHeights, (std::map<std::uint32_t, double>{{3, 20}}));

  // Formatting several cells alike keeps one look; clearing a cell keeps its look.
  EXPECT_TRUE(Exec(service, "[SELECT(\"R5C5\")][FORMAT.NUMBER(\"0.00\")]"));
  EXPECT_TRUE(Exec(service, "[FORMAT.FONT(\"Arial\",10,True,False,True,False,3,False,False)]"));
  EXPECT_TRUE(Exec(service, "[ALIGNMENT(4,True,2,0)][BORDER(0,1,2,0,6,FALSE,0,0,0,0,0)]"));
  // The same properties applied to R5C5 give a Format equal to R3C3's, so equal looks are shared.
  EXPECT_EQ(book.Cell(5, 5)->Format, book.Cell(3, 3)->Format);
  // An empty text clears R3C3's value, but the cell stays because it still has a look. R2C3 has
  // only the default look, so clearing it removes the cell entirely.
  EXPECT_TRUE(Exec(service, "[SELECT(\"R3C3\")][FORMULA(\"\")]"));
  EXPECT_EQ(ValueOf(book, 3, 3), "-");
  EXPECT_EQ(book.FormatOf(*book.Cell(3, 3)).NumberFormat, "0.00");
  EXPECT_TRUE(Exec(service, "[FORMULA(\"\", \"R2C3\")]"));
  EXPECT_EQ(book.Cell(2, 3), nullptr) << "a cleared cell without a look is gone";
}

// Each row gets a fresh service with its own DecimalSeparator. A text reads as a number only with
// the matching separator: "12,5" under '.' stays text. An exponent without digits ("1E") or one
// out of range ("1e999") also keeps the text. An absolute R1C1 reference such as R1C2 becomes
// $B$1.
TEST(SpreadsheetService, TypedValuesAreReadInTheClientsLocale) {
  struct Row {
    const char* typed;
    char separator;
    std::string value;
  };
  const Row rows[] = {
      {"12.5", '.', "n:12.5"},
      {"12,5", ',', "n:12.5"},
      {"12,5", '.', "t:12,5"},
      {"12.5", ',', "t:12.5"},
      {"-3", '.', "n:-3"},
      {"+4", '.', "n:4"},
      {"1E15", '.', "n:1e+15"},
      {"1,5E-5", ',', "n:1.5e-05"},
      {".5", '.', "n:0.5"},
      {"5.", '.', "n:5"},
      {"1E", '.', "t:1E"},
      {"1e999", '.', "t:1e999"},
      {"1 000", '.', "t:1 000"},
      {"12.5.1", '.', "t:12.5.1"},
      {"-", '.', "t:-"},
      {"=R1C2*2", ',', "f:$B$1*2"},
      {"abc", '.', "t:abc"},
      {"\xcf\xf0\xe8", '.', "t:\xcf\xf0\xe8"},
      {"say \"\"hi\"\"", '.', "t:say \"hi\""},
      // A leading apostrophe keeps the rest a text as typed.
      {"'007", '.', "t:007"},
      {"'12,5", ',', "t:12,5"},
      {"'=R1C2*2", '.', "t:=R1C2*2"},
      {"''quoted", '.', "t:'quoted"},
  };
  // The typed text goes into the quoted FORMULA argument as is, so rows write their own doubled
  // quotes.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    TSpreadsheetService service;
    service.DecimalSeparator = row.separator;
    ASSERT_TRUE(Exec(service, std::string("[FORMULA(\"") + row.typed + "\")]"));
    // Every row writes to R1C1, the active cell of a new service.
    EXPECT_EQ(ValueOf(*service.ActiveWorkbook(), 1, 1), row.value);
  }
}

// Unquoted arguments ignore the locale: "2.5" is a number even with ',' set, and "1,5" is refused.
// Twenty digits exceed the 15 significant digits ValueOf prints, so they show rounded as
// 1.23456789012346e+19. Logical words match regardless of case, but only as whole words.
TEST(SpreadsheetService, UnquotedArgumentsReadAsNumbersAndLogicalValues) {
  struct Row {
    const char* argument;
    std::string value;  // "rejected" when the text is refused
  };
  const Row rows[] = {
      {"7", "n:7"},
      {"007", "n:7"},
      {"123456789", "n:123456789"},
      {"1234567890123", "n:1234567890123"},
      {"12345678901234567890", "n:1.23456789012346e+19"},
      {"-4", "n:-4"},
      {"+4", "n:4"},
      {"2.5", "n:2.5"},
      {"1E3", "n:1000"},
      {"12x", "rejected"},
      {"1,5", "rejected"},
      {"true", "b:1"},
      {"False", "b:0"},
      {"TRUEX", "rejected"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.argument);
    TSpreadsheetService service;
    service.DecimalSeparator = ',';  // unquoted numbers always take "."
    // A refused text reports as "rejected" instead of reading a cell, so one comparison covers
    // both outcomes.
    const bool accepted = Exec(service, std::string("[FORMULA(") + row.argument + ")]");
    EXPECT_EQ(accepted ? ValueOf(*service.ActiveWorkbook(), 1, 1) : "rejected", row.value);
  }
}

// All four commands share one execute text, so a doubled quote must not shift where the next
// argument or command begins.
TEST(SpreadsheetService, TextsWithDoubledQuotesKeepTheirValuesAcrossOneExecuteText) {
  TSpreadsheetService service;
  // The last FORMULA argument is a quoted text holding one quote.
  ASSERT_TRUE(Exec(service,
                   "[FORMAT.FONT(\"A\"\"B\",10)][FORMULA(\"say \"\"hi\"\"\", \"R1C2\")]"
                   "[FORMULA(\"plain\", \"R1C3\")][FORMULA(\"\"\"\", \"R1C4\")]"));
  const TWorkbook& book = *service.ActiveWorkbook();
  EXPECT_EQ(book.FormatOf(*book.Cell(1, 1)).FontName, "A\"B");
  EXPECT_EQ(ValueOf(book, 1, 2), "t:say \"hi\"");
  EXPECT_EQ(ValueOf(book, 1, 3), "t:plain");
  EXPECT_EQ(ValueOf(book, 1, 4), "t:\"");
}

TEST(SpreadsheetService, NumberFormatsComeInTheLocalesConvention) {
  struct Row {
    const char* sent;
    char separator;
    const char* stored;
  };
  // With ',' as the separator, the decimal and grouping characters swap when stored, so "#.##0,00"
  // becomes "#,##0.00". Quoted literal text and a backslash-escaped character stay as sent, and
  // "General" stores as an empty format.
  const Row rows[] = {
      {"0.00", '.', "0.00"},         {"0,00", ',', "0.00"},
      {"#.##0,00", ',', "#,##0.00"}, {"0,00\" p.\"", ',', "0.00\" p.\""},
      {"0\\.0", ',', "0\\.0"},       {"General", '.', ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sent);
    TSpreadsheetService service;
    service.DecimalSeparator = row.separator;
    std::string sent;
    // Quotes inside the format are doubled so they survive the quoted argument.
    for (const char* c = row.sent; *c; ++c)
      sent += *c == '"' ? std::string("\"\"") : std::string(1, *c);
    ASSERT_TRUE(Exec(service, "[FORMAT.NUMBER(\"" + sent + "\")]"));
    const TWorkbook& book = *service.ActiveWorkbook();
    const TSheetCell* cell = book.Cell(1, 1);
    // An absent cell counts as the empty format, the same value "General" is expected to store.
    EXPECT_EQ(cell ? book.FormatOf(*cell).NumberFormat : std::string(), row.stored);
  }
}

TEST(SpreadsheetService, FormulasAreTypedInR1C1AndKeptInA1) {
  struct Row {
    const char* command;
    const char* value;  // at R3C2; "-" when the command is refused
  };
  // References resolve against the target R3C2, not the active cell. R[-1]C is R2C2, written B2;
  // an absolute R4C5 becomes $E$4; a [Book1] qualifier is dropped; R1C1 inside a quoted text is
  // left alone. R[-3]C would reach row 0. A1 references, text after "==", a bare "=" and another
  // book are refused.
  const Row rows[] = {
      {"[SELECT(\"R3C2\")][FORMULA(\"=R[-1]C*2\")]", "f:B2*2"},
      {"[FORMULA(\"=SUM(R[-2]C:R[-1]C)\", \"R3C2\")]", "f:SUM(B1:B2)"},
      {"[SELECT(\"R9C9\")][FORMULA(\"=R4C5\", \"R3C2\")]", "f:$E$4"},
      {"[FORMULA(\"='[Book1]Sheet1'!R1C1\", \"R3C2\")]", "f:'Sheet1'!$A$1"},
      {"[FORMULA(\"=IF(R1C1=\"\"R1C1\"\",1,0)\", \"R3C2\")]", "f:IF($A$1=\"R1C1\",1,0)"},
      // Refused: the command fails and the cell is left as it was.
      {"[FORMULA(\"=R[-3]C\", \"R3C2\")]", "-"},
      {"[FORMULA(\"=A1*2\", \"R3C2\")]", "-"},
      {"[FORMULA(\"== Offer ==\", \"R3C2\")]", "-"},
      {"[FORMULA(\"=\", \"R3C2\")]", "-"},
      {"[FORMULA(\"=[Book7]Sheet1!R1C1\", \"R3C2\")]", "-"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    TSpreadsheetService service;
    // Acceptance is expected exactly for the rows whose value is not "-".
    EXPECT_EQ(Exec(service, row.command), std::string(row.value) != "-");
    EXPECT_EQ(ValueOf(*service.ActiveWorkbook(), 3, 2), row.value);
  }
  // A refused formula leaves the cell's value as it was.
  TSpreadsheetService service;
  ASSERT_TRUE(Exec(service, "[FORMULA(\"kept\")]"));
  // "=Total" holds no R1C1 reference, so the formula is refused.
  EXPECT_FALSE(Exec(service, "[FORMULA(\"=Total\")]"));
  EXPECT_EQ(ValueOf(*service.ActiveWorkbook(), 1, 1), "t:kept");
}

TEST(SpreadsheetService, BordersCarryTheirColoursAndTheShade) {
  using Sides = std::array<std::uint8_t, 4>;
  struct Row {
    const char* border;
    Sides styles;
    Sides colours;
    bool shade = false;
  };
  // The arguments are: an outline style for every side, four side styles, a shade flag, an outline
  // colour, and four side colours. A nonzero side style or colour overrides the outline, so
  // "2,0,0,0,6" gives {2,2,2,6}. A colour counts only on a side with a style, which is why the
  // fourth row's 9s are dropped.
  const Row rows[] = {
      {"0,1,2,3,4,FALSE,0,3,4,5,6", {1, 2, 3, 4}, {3, 4, 5, 6}},
      {"2,0,0,0,0,TRUE,10", {2, 2, 2, 2}, {10, 10, 10, 10}, true},
      {"2,0,0,0,6,FALSE,10,0,0,0,7", {2, 2, 2, 6}, {10, 10, 10, 7}},
      {"0,1,0,0,0,FALSE,0,0,9,9,9", {1, 0, 0, 0}, {0, 0, 0, 0}},
      {"0,1,1,1,1,TRUE", {1, 1, 1, 1}, {0, 0, 0, 0}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.border);
    TSpreadsheetService service;
    ASSERT_TRUE(Exec(service, std::string("[BORDER(") + row.border + ")]"));
    const TWorkbook& book = *service.ActiveWorkbook();
    const TSheetFormat& look = book.FormatOf(*book.Cell(1, 1));
    EXPECT_EQ(std::to_array(look.Borders), row.styles);
    EXPECT_EQ(std::to_array(look.BorderColors), row.colours);
    EXPECT_EQ(look.Shade, row.shade);
  }
  // Colours tell looks apart.
  TSpreadsheetService service;
  ASSERT_TRUE(Exec(service, "[BORDER(1,0,0,0,0,FALSE,3)][SELECT(\"R2C1\")][BORDER(1,0,0,0,0)]"));
  const TWorkbook& book = *service.ActiveWorkbook();
  // The two cells differ only in the outline colour 3, and that alone makes their formats
  // different.
  EXPECT_NE(book.Cell(1, 1)->Format, book.Cell(2, 1)->Format);
  // Colour 57 lies outside the accepted range, as it does for FORMAT.FONT in the rejection table.
  EXPECT_FALSE(Exec(service, "[BORDER(1,0,0,0,0,FALSE,57)]"));
}

TEST(SpreadsheetService, MalformedAndImpossibleCommandsAreRejectedAndChangeNothing) {
  ScratchFolder scratch;
  const std::string notAPicture = scratch.WriteFile("note.png", "not a picture");
  // The rows cover broken brackets and quoting, missing or extra arguments, addresses at row or
  // column 0, past row 1048576 or column 16384, or relative steps before the first row or column.
  // They also cover ranges and A1 addresses, values out of range or of the wrong kind, unknown
  // commands, and files that cannot be read or written.
  const char* rows[] = {
      "",
      "   ",
      "SELECT(\"R1C1\")",
      "[SELECT(\"R1C1\")",
      "[SELECT(\"R1C1\")]x",
      "[]",
      "[1SELECT]",
      "[NOSUCH.COMMAND]",
      "[SELECT]",
      "[SELECT(\"R1C1\"]",
      "[SELECT(\"R1C1)]",
      "[SELECT(R1C1)]",
      "[SELECT(\"R0C1\")]",
      "[SELECT(\"R1C0\")]",
      "[SELECT(\"R1048577C1\")]",
      "[SELECT(\"R1C16385\")]",
      "[SELECT(\"R[-1]C\")]",
      "[SELECT(\"RC[-1]\")]",
      "[SELECT(\"R[x]C\")]",
      "[SELECT(\"R1C1:R2C2\")]",
      "[SELECT(\"A1\")]",
      "[SELECT(\"R1C1\",\"R1C1\")]",
      "[FORMULA()]",
      "[FORMULA(,\"R1C1\")]",
      "[FORMULA(\"x\", \"R0C0\")]",
      "[FORMULA(\"x\", 5)]",
      "[FORMULA(\"x\"\"]",
      "[FORMULA(12..5)]",
      "[FORMAT.FONT(\"Arial\",-1)]",
      "[FORMAT.FONT(\"Arial\",410)]",
      "[FORMAT.FONT(\"Arial\",10.5)]",
      "[FORMAT.FONT(\"Arial\",10,\"yes\")]",
      "[FORMAT.FONT(\"Arial\",10,True,False,False,False,57,False,False)]",
      "[FORMAT.FONT(\"A font name far longer than any font\",10)]",
      "[FORMAT.FONT(\"Arial\",10,True,False,False,False,0,False,False,1)]",
      "[FORMAT.NUMBER()]",
      "[FORMAT.NUMBER(0)]",
      "[ALIGNMENT(0,True,1,0)]",
      "[ALIGNMENT(8,True,1,0)]",
      "[ALIGNMENT(2,True,5,0)]",
      "[BORDER(0,8,0,0,0,FALSE,0,0,0,0,0)]",
      "[BORDER(0,-1,0,0,0)]",
      "[COLUMN.WIDTH()]",
      "[COLUMN.WIDTH(256)]",
      "[COLUMN.WIDTH(\"12\")]",
      "[ROW.HEIGHT(-1)]",
      "[ROW.HEIGHT(410)]",
      "[NEW(2)]",
      "[QUIT(1)]",
      "[ERROR()]",
      "[APP.MAXIMIZE(1)]",
      "[INSERT.PICTURE(\"/nonexistent/picture.png\")]",
      "[OPEN(\"/nonexistent/book.xlsx\",0)]",
      "[SAVE.AS(\"\")]",
      "[SAVE.AS(\"/nonexistent/folder/book.xlsx\")]",
      "[SELECT(\"R2C2\")][NOSUCH]",
  };
  // Each row runs on a fresh service and must fail without adding a book, cell, size or picture,
  // and without renaming Book1.
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    TSpreadsheetService service;
    EXPECT_FALSE(Exec(service, row));
    ASSERT_EQ(service.Workbooks().size(), 1u);
    const TWorkbook& book = *service.ActiveWorkbook();
    EXPECT_TRUE(book.Cells.empty());
    EXPECT_TRUE(book.ColumnWidths.empty() && book.RowHeights.empty() && book.Pictures.empty());
    EXPECT_EQ(book.Name, "Book1");
  }
  TSpreadsheetService service;
  // The file exists, but its content is not a picture, so the insert fails.
  EXPECT_FALSE(Exec(service, "[INSERT.PICTURE(\"" + notAPicture + "\")]"));
  // 32767 characters is the longest text a cell takes here; one more is refused.
  EXPECT_FALSE(Exec(service, std::string("[FORMULA(\"") + std::string(32768, 'x') + "\")]"));
  EXPECT_TRUE(Exec(service, std::string("[FORMULA(\"") + std::string(32767, 'x') + "\")]"));
  // Commands of one text run in order: those before a refused one have happened.
  EXPECT_FALSE(Exec(service, "[SELECT(\"R2C2\")][NOSUCH]"));
  EXPECT_EQ(Selection(service), "[Book1]Sheet1!R2C2");
  // Without a workbook only the application's commands work.
  EXPECT_TRUE(Exec(service, "[FILE.CLOSE]"));
  // Closing the only book leaves none open; no new Book1 takes its place.
  EXPECT_EQ(service.ActiveWorkbook(), nullptr);
  for (const char* command : {"[SELECT(\"R1C1\")]", "[FORMULA(\"x\")]", "[FILE.CLOSE]",
                              "[COLUMN.WIDTH(1)]", "[FORMAT.NUMBER(\"0\")]"})
    EXPECT_FALSE(Exec(service, command)) << command;
  // These commands work without a book. ERROR(0) makes IgnoreErrors report true, and NEW(1) then
  // opens a book again.
  EXPECT_TRUE(Exec(service, "[ERROR(0)][APP.MAXIMIZE][APP.ACTIVATE][NEW(1)]"));
  EXPECT_TRUE(service.IgnoreErrors());
  EXPECT_TRUE(service.Maximized());
}

TEST(SpreadsheetService, RequestsAnswerStatusAndTheSelectionOfTheActiveBook) {
  ScratchFolder scratch;
  TSpreadsheetService service;
  EXPECT_EQ(service.Request("System", "Status"), "Ready");
  // Topic and item names match regardless of case.
  EXPECT_EQ(service.Request("system", "STATUS"), "Ready");
  // Topics gets no answer, and Status is answered only on "System".
  EXPECT_EQ(service.Request("System", "Topics"), std::nullopt);
  EXPECT_EQ(service.Request("[Book1]Sheet1", "Status"), std::nullopt);
  EXPECT_EQ(Selection(service), "[Book1]Sheet1!R1C1");
  EXPECT_TRUE(service.AcceptTopic("[book1]sheet1"));
  EXPECT_FALSE(service.AcceptTopic("[Book2]Sheet1"));

  // NEW(1) names the next book Book2 and makes it active, so Selection now reports Book2's sheet.
  ASSERT_TRUE(Exec(service, "[NEW(1)][SELECT(\"R10C3\")]"));
  EXPECT_EQ(Selection(service), "[Book2]Sheet1!R10C3");
  EXPECT_TRUE(service.AcceptTopic("[Book2]Sheet1"));
  EXPECT_EQ(service.Execute("[Book2]Sheet1", "[SELECT(\"R1C1\")]"), TDdeExecuteResult::Accepted);
  // A topic naming no open book rejects execute texts.
  EXPECT_EQ(service.Execute("[Book9]Sheet1", "[SELECT(\"R1C1\")]"), TDdeExecuteResult::Rejected);

  // A book saved under a name with blanks is quoted in the reply; OPEN finds it again.
  const std::string path = scratch.File("My Offer's.xlsx");
  ASSERT_TRUE(Exec(service, "[SAVE.AS(\"" + path + "\")]"));
  // After SAVE.AS the book takes its file name, and the apostrophe inside the quoted reference is
  // doubled.
  EXPECT_EQ(Selection(service), "'[My Offer''s.xlsx]Sheet1'!R1C1");
  EXPECT_TRUE(service.AcceptTopic("[My Offer's.xlsx]Sheet1"));
  ASSERT_TRUE(Exec(service, "[NEW(1)]"));
  // Numbering goes on past the renamed book: the next new one is Book3.
  EXPECT_EQ(Selection(service), "[Book3]Sheet1!R1C1");
  ASSERT_TRUE(Exec(service, "[OPEN(\"" + path + "\",0)]"));
  EXPECT_EQ(service.ActiveWorkbook()->Name, "My Offer's.xlsx");

  // After the two closes, Book1 is the active book again.
  ASSERT_TRUE(Exec(service, "[FILE.CLOSE][FILE.CLOSE(FALSE)]"));
  EXPECT_EQ(Selection(service), "[Book1]Sheet1!R1C1");
  ASSERT_TRUE(Exec(service, "[FILE.CLOSE]"));
  // With no book open, Selection has no value while Status still reads Ready.
  EXPECT_EQ(service.Request("System", "Selection"), std::nullopt);
  EXPECT_EQ(service.Request("System", "Status"), "Ready");
}

TEST(SpreadsheetService, QuitClosesEveryBookAndEndsTheConversations) {
  TSpreadsheetService service;
  // Registering makes the service findable, so a client conversation can link to it on "System".
  ASSERT_TRUE(service.Register());
  TDdeClientConv conv;
  int closed = 0;
  conv.OnClose = [&closed] { ++closed; };
  conv.SetLink("Excel", "System");
  ASSERT_TRUE(conv.OpenLink());
  ASSERT_TRUE(conv.ExecuteMacro("[NEW(1)][FORMULA(\"x\")]", false));
  // QUIT succeeds, ends the conversation with exactly one OnClose, and leaves a single empty Book1
  // rather than no book.
  EXPECT_TRUE(conv.ExecuteMacro("[QUIT]", false));
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_EQ(closed, 1);
  ASSERT_EQ(service.Workbooks().size(), 1u);
  EXPECT_EQ(service.ActiveWorkbook()->Name, "Book1");
  EXPECT_TRUE(service.ActiveWorkbook()->Cells.empty());
}
TEST(SpreadsheetService, AppActivateWritesANewFileInTheDocumentsFolderAndClosesTheBook) {
  struct Row {
    const char* name;
    std::string commands;  // before APP.ACTIVATE, on a new book
    std::string file;      // the file name written
  };
  // The stem is the SUMMARY.INFO title, or the book's name when there is no title or the cleaned
  // title is empty. Characters unfit for a file name become underscores, and leading and trailing
  // blanks and dots are dropped: " ..a/b:c*\x01. " turns into "a_b_c__". A title sent in
  // Windows-1251 is written in UTF-8 on disk.
  const Row rows[] = {
      {"titled", "[SUMMARY.INFO(\"Offer\")]", "Offer 2026-12-01.xlsx"},
      {"untitled", "", "Book2 2026-12-01.xlsx"},
      {"Cyrillic title", "[SUMMARY.INFO(\"\xcf\xf0\xe5\xe4\xeb\xee\xe6\xe5\xed\xe8\xe5\")]",
       "\xd0\x9f\xd1\x80\xd0\xb5\xd0\xb4\xd0\xbb\xd0\xbe\xd0\xb6\xd0\xb5\xd0\xbd\xd0\xb8\xd0\xb5 "
       "2026-12-01.xlsx"},
      {"title that is no plain file name", "[SUMMARY.INFO(\" ..a/b:c*\x01. \")]",
       "a_b_c__ 2026-12-01.xlsx"},
      {"title of blanks", "[SUMMARY.INFO(\" . \")]", "Book2 2026-12-01.xlsx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScratchFolder scratch;
    RecordingDesktop desktop;
    desktop.Documents = scratch.Path().string();
    TSpreadsheetService service;
    // A fixed Today makes the date part of the file name predictable.
    service.Today = [] { return std::chrono::year_month_day(std::chrono::year(2026) / 12 / 1); };
    ASSERT_TRUE(Exec(service, "[NEW(1)][FORMULA(\"x\")]" + row.commands + "[APP.ACTIVATE]"));
    const std::string path = scratch.File(row.file);
    // Exactly one file is written, in the documents folder.
    EXPECT_EQ(FileNames(scratch.Path()), std::vector<std::string>{row.file});
    EXPECT_EQ(service.ShownFile(), path);
    // The recording shell reports success, so the path is opened and no message is shown.
    EXPECT_EQ(desktop.Opened, std::vector<std::string>{path});
    EXPECT_TRUE(desktop.Messages.empty());
    // Handed over and closed: only the program's first book is left.
    ASSERT_EQ(service.Workbooks().size(), 1u);
    EXPECT_EQ(service.ActiveWorkbook()->Name, "Book1");
  }
}

TEST(SpreadsheetService, AnExportNeverReplacesAFileOfTheUser) {
  ScratchFolder scratch;
  RecordingDesktop desktop;
  desktop.Documents = scratch.Path().string();
  // A file of the user already holds the "(2)" name.
  scratch.WriteFile("Offer 2026-12-10 (2).xlsx", "the user's own");
  TSpreadsheetService service;
  service.Today = [] { return std::chrono::year_month_day(std::chrono::year(2026) / 12 / 10); };
  // On the same day, three exports take the plain name, then "(3)" and "(4)", because "(2)" is
  // already taken.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Exec(service, "[NEW(1)][SUMMARY.INFO(\"Offer\")][APP.ACTIVATE]"));
  EXPECT_EQ(FileNames(scratch.Path()),
            (std::vector<std::string>{"Offer 2026-12-10 (2).xlsx", "Offer 2026-12-10 (3).xlsx",
                                      "Offer 2026-12-10 (4).xlsx", "Offer 2026-12-10.xlsx"}));
  // The user's file keeps its content.
  EXPECT_EQ(ReadWholeFile(scratch.File("Offer 2026-12-10 (2).xlsx")), "the user's own");
}

TEST(SpreadsheetService, WithoutAnApplicationForTheFileAMessageNamesIt) {
  struct Row {
    const char* Name;
    std::string Folder;  // UTF-8 on disk
    std::string Shown;   // Windows-1251 in the message, "?" for what it cannot write
  };
  const Row rows[] = {
      {"Cyrillic", "\xd0\x94\xd0\xbe\xd0\xba", "\xc4\xee\xea"},
      {"Chinese", "\xE6\x96\x87\xE6\xA1\xA3", "??"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    ScratchFolder scratch;
    const std::filesystem::path documents = scratch.Path() / row.Folder;
    std::filesystem::create_directory(documents);
    RecordingDesktop desktop;
    desktop.Documents = documents.string();
    // With Opens false the shell reports failure, so the service falls back to a message naming
    // the saved file.
    desktop.Opens = false;
    TSpreadsheetService service;
    service.Today = [] { return std::chrono::year_month_day(std::chrono::year(2026) / 1 / 2); };
    ASSERT_TRUE(Exec(service, "[NEW(1)][APP.ACTIVATE]"));
    ASSERT_EQ(desktop.Messages.size(), 1u);
    // The message is in Windows-1251, so the UTF-8 folder name is converted, with "?" for each
    // character that code page cannot write.
    EXPECT_EQ(desktop.Messages[0], "The workbook has been saved as\n" +
                                       Utf8ToCp1251(scratch.Path().string()) + "/" + row.Shown +
                                       "/Book2 2026-01-02.xlsx" +
                                       "\nbut no application for .xlsx files could open it.");
    // The window is given the path whole, to show what the code page cannot.
    EXPECT_EQ(desktop.MessagePaths[0], (documents / "Book2 2026-01-02.xlsx").string());
    EXPECT_TRUE(std::filesystem::is_regular_file(documents / "Book2 2026-01-02.xlsx"));
    // The book is closed even though nothing could open its file.
    EXPECT_EQ(service.Workbooks().size(), 1u);
  }
}

TEST(SpreadsheetService, AWorkbookSavedByNameIsShownFromItsOwnFile) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.Path() / "documents");
  RecordingDesktop desktop;
  desktop.Documents = scratch.File("documents");
  TSpreadsheetService service;
  const std::string path = scratch.File("my offer.xlsx");
  ASSERT_TRUE(Exec(service, "[NEW(1)][SUMMARY.INFO(\"Offer\")][SAVE.AS(\"" + path + "\")]"));
  // APP.ACTIVATE hands the shell the book's own saved path, and nothing is written to the
  // documents folder.
  ASSERT_TRUE(Exec(service, "[FORMULA(\"later\")][APP.ACTIVATE]"));
  EXPECT_EQ(desktop.Opened, std::vector<std::string>{path});
  EXPECT_TRUE(FileNames(scratch.File("documents")).empty());
}

TEST(SpreadsheetService, FileCloseSavesFirstWhenAsked) {
  ScratchFolder scratch;
  RecordingDesktop desktop;
  desktop.Documents = scratch.Path().string();
  TSpreadsheetService service;
  service.Today = [] { return std::chrono::year_month_day(std::chrono::year(2026) / 12 / 10); };
  // A book saved before is written to its file again; a new one goes to the documents
  // folder; without the flag nothing is written.
  const std::string named = scratch.File("named.xlsx");
  ASSERT_TRUE(Exec(service, "[NEW(1)][SAVE.AS(\"" + named + "\")]"));
  const auto written = std::filesystem::last_write_time(named);
  // The file's time is moved back an hour, so a rewrite during FILE.CLOSE(TRUE) shows as a later
  // time even with a coarse clock.
  std::filesystem::last_write_time(named, written - std::chrono::hours(1));
  ASSERT_TRUE(Exec(service, "[FORMULA(\"more\")][FILE.CLOSE(TRUE)]"));
  EXPECT_GT(std::filesystem::last_write_time(named), written - std::chrono::hours(1));
  // A new book with a title is saved on close to the documents folder, named by its title and the
  // date.
  ASSERT_TRUE(Exec(service, "[NEW(1)][SUMMARY.INFO(\"Draft\")][FILE.CLOSE(TRUE)]"));
  // FILE.CLOSE(FALSE) and a bare FILE.CLOSE write nothing.
  ASSERT_TRUE(Exec(service, "[NEW(1)][FILE.CLOSE(FALSE)][NEW(1)][FILE.CLOSE]"));
  EXPECT_EQ(FileNames(scratch.Path()),
            (std::vector<std::string>{"Draft 2026-12-10.xlsx", "named.xlsx"}));
  EXPECT_TRUE(desktop.Opened.empty()) << "closing shows nothing";
  EXPECT_EQ(service.Workbooks().size(), 1u);
}

// A day of exports in one run: every exported workbook is closed once handed over, so the
// spreadsheet holds no more than it did before the first.
TEST(SpreadsheetService, AHundredExportsLeaveNoWorkbookBehind) {
  RecordingDesktop desktop;
  desktop.Documents = "/documents";
  TSpreadsheetService service;
  int saved = 0;
  // SaveNewFile takes the place of writing a new file, so nothing touches "/documents". The path
  // it returns is what the shell is asked to open.
  service.SaveNewFile = [&saved](const TWorkbook&, const std::string& folder,
                                 const std::string& stem) {
    ++saved;
    return folder + "/" + stem + ".xlsx";
  };
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(Exec(service,
                     "[NEW(1)][SELECT(\"R1C1\")][FORMULA(\"offer\")]"
                     "[FORMAT.FONT(\"Arial\",10)][APP.MAXIMIZE][APP.ACTIVATE]"));
    // The count is checked after every export, so a book left behind shows up at the export that
    // left it.
    ASSERT_EQ(service.Workbooks().size(), 1u) << "after export " << i + 1;
  }
  EXPECT_EQ(saved, 100);
  EXPECT_EQ(desktop.Opened.size(), 100u);
}

// The saved file is a real workbook: another program reads back what the commands made.
TEST(SpreadsheetService, ASavedWorkbookReadsBackWithItsValuesAndLooks) {
  ScratchFolder scratch;
  // The picture's file has a Cyrillic name: UTF-8 on disk, Windows-1251 in the command.
  scratch.WriteFile("\xd0\xa0\xd0\xb8\xd1\x81.png", kPng);
  TSpreadsheetService service;
  // With ',' as the separator, the "0,00" and "1234,5" sent below read as the format 0.00 and the
  // number 1234.5.
  service.DecimalSeparator = ',';
  const std::string commands[] = {
      "[NEW(1)]",
      "[SELECT(\"R1C1\")][COLUMN.WIDTH(12.5)][SELECT(\"R1C2\")][COLUMN.WIDTH(4)]",
      "[SELECT(\"R1C1\")][FORMULA(\"\xd1\xf3\xec\xec\xe0\", \"R1C1\")]",
      "[FORMAT.FONT(\"Arial\",12,True,False,False,False,0,False,False)]",
      "[ALIGNMENT(3,True,1,0)][BORDER(0,1,1,2,2,FALSE,0,0,0,0,0)][ROW.HEIGHT(30)]",
      "[SELECT(\"R1C2\")][BORDER(1,0,0,0,6,TRUE,3,0,0,0,5)]",
      "[SELECT(\"R2C1\")][FORMAT.NUMBER(\"0,00\")][FORMULA(\"1234,5\", \"R2C1\")]",
      // A control character goes into the file escaped (the reader shows the escape).
      "[SELECT(\"R2C2\")][FORMULA(\"text\x01with control\", \"R2C2\")]",
      // A formula typed in R1C1 goes into the file in A1, to be calculated when opened.
      "[FORMULA(\"=RC[-2]*2\", \"R2C3\")]",
      "[SELECT(\"R3C1\")][INSERT.PICTURE(\"" + scratch.File("\xd0\xe8\xf1.png") + "\")]",
  };
  // A picture inserted at R3C1 is expected in the file as one media entry.
  for (const std::string& command : commands) ASSERT_TRUE(Exec(service, command)) << command;
  const std::string path = scratch.File("offer.xls");
  ASSERT_TRUE(Exec(service, "[SAVE.AS(\"" + path + "\")]"));
  // SAVE.AS renames the book to its file name, extension included.
  EXPECT_EQ(service.ActiveWorkbook()->Name, "offer.xls");
  ASSERT_TRUE(Exec(service, "[FILE.CLOSE]"));
  // Closing the saved book returns to Book1.
  EXPECT_EQ(service.ActiveWorkbook()->Name, "Book1");
  // Nothing of the temporary file is left beside the saved one.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"offer.xls", "\xd0\xa0\xd0\xb8\xd1\x81.png"}));

  const std::string dump = scratch.File("dump.txt");
  // QUORVANE_SOURCE_DIR joins the neighbouring literals by adjacency, so the script path is fixed
  // when compiling. The file paths are wrapped in single quotes for the shell.
  const std::string command = "/usr/bin/python3 " QUORVANE_SOURCE_DIR
                              "/tests/platform/xlsx_dump.py '" +
                              path + "' > '" + dump + "' 2>&1";
  // On a nonzero exit the failure message shows the script's output, which also went to the dump
  // file.
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadWholeFile(dump);
  // Traced: BORDER style 1 reads as thin, 2 as medium and 6 as double. ALIGNMENT(3,True,1,0) gives
  // center, top and wrap. B1's outline colour 3 and bottom colour 5 appear as FFFF0000 and
  // FF0000FF, and its shade as a lightGray fill. Widths 12.5 and 4 read back as 13.29 and 4.71.
  // The formula has no cached value and is recalculated on load.
  EXPECT_EQ(ReadWholeFile(dump),
            "sheet Sheet1\n"
            "cell A1 s '\xd0\xa1\xd1\x83\xd0\xbc\xd0\xbc\xd0\xb0' | General | bold=True "
            "italic=False underline=None font=Arial size=12.0 h=center v=top wrap=True "
            "left=thin right=thin top=medium bottom=medium\n"
            "cell B1 n None | General | bold=False italic=False underline=None font=Calibri "
            "size=11.0 h=None v=None wrap=None left=thin right=thin top=thin bottom=double "
            "colours=FFFF0000,FFFF0000,FFFF0000,FF0000FF fill=lightGray\n"
            "cell A2 n 1234.5 | 0.00 | bold=False italic=False underline=None font=Calibri "
            "size=11.0 h=None v=None wrap=None left=None right=None top=None bottom=None\n"
            "cell B2 s 'text_x0001_with control' | General | bold=False italic=False "
            "underline=None font=Calibri size=11.0 h=None v=None wrap=None left=None "
            "right=None top=None bottom=None\n"
            "cell C2 f '=A2*2' | General | bold=False italic=False underline=None "
            "font=Calibri size=11.0 h=None v=None wrap=None left=None right=None top=None "
            "bottom=None\n"
            "width A 13.29\n"
            "width B 4.71\n"
            "height 1 30.0\n"
            "media 1\n"
            "pictures 1 \xd0\xa0\xd0\xb8\xd1\x81.png\n"
            "calc calcId=\"124519\" fullCalcOnLoad=\"1\"\n");
}

// The file holds formulas without results: a spreadsheet program that opens it shows their
// values, not a stored 0 (LibreOffice Calc, converting headless in a profile of its own).
TEST(SpreadsheetService, FormulasAreCalculatedByTheProgramThatOpensTheFile) {
  // The case is skipped where soffice is not on the path.
  if (std::system("command -v soffice > /dev/null 2>&1") != 0) GTEST_SKIP() << "no soffice";
  ScratchFolder scratch;
  TSpreadsheetService service;
  const std::string book = scratch.File("formulas.xlsx");
  const std::string commands[] = {
      "[FORMULA(\"3\", \"R1C1\")][FORMULA(\"4\", \"R2C1\")]",
      "[FORMULA(\"=SUM(R[-2]C:R[-1]C)*2\", \"R3C1\")]",
      "[FORMULA(\"=R1C1+Sheet1!R[1]C[-2]+SUM(C1)\", \"R1C3\")]",
      "[FORMULA(\"=SUM(R1)\", \"R4C2\")]",
      "[SAVE.AS(\"" + book + "\")]",
  };
  for (const std::string& command : commands) ASSERT_TRUE(Exec(service, command)) << command;
  // HOME is set to the scratch folder and timeout stops the conversion after 120 seconds. The CSV
  // lands beside the workbook.
  const std::string command = "cd '" + scratch.Path().string() +
                              "' && HOME=. timeout 120 soffice -env:UserInstallation=file://" +
                              scratch.File("profile") +
                              " --headless --convert-to csv formulas.xlsx > log.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadWholeFile(scratch.File("log.txt"));
  // A1=3 and A2=4, and A3=(3+4)*2=14. C1 adds A1, then R[1]C[-2] from R1C3 (which is A2), then
  // column A's sum 3+4+14: 3+4+21=28. B4 sums row 1: 3+28=31.
  EXPECT_EQ(ReadWholeFile(scratch.File("formulas.csv")), "3,,28\n4,,\n14,,\n,31,\n");
}

TEST(ProgramSpreadsheet, TakesTheServiceNameBackOnceAnotherServerLeavesIt) {
  TSpreadsheetService& program = ProgramSpreadsheet();
  // The first call to ProgramSpreadsheet registers the program's service, so a lookup by name
  // finds it.
  EXPECT_EQ(FindDdeService("Excel"), &program);
  EXPECT_EQ(&ProgramSpreadsheet(), &program) << "one spreadsheet for the whole process";
  // Unregistering frees the name for another server.
  UnregisterDdeService(&program);
  {
    TSpreadsheetService other;
    ASSERT_TRUE(other.Register());
    // While another server holds the name, calling ProgramSpreadsheet does not take it over.
    EXPECT_EQ(&ProgramSpreadsheet(), &program);
    EXPECT_EQ(FindDdeService("excel"), &other) << "a registered server is not displaced";
  }
  // Once the other server has gone out of scope, the next call takes the name back.
  ProgramSpreadsheet();
  EXPECT_EQ(FindDdeService("Excel"), &program);
}

}  // namespace
