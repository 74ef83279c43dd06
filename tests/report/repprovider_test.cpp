/*
 * Tests how the report expression provider answers field names, variables and functions according
 * to the band the exporter stands at. The fixture builds an offer template of three products and
 * four variables, an exporter over its price list and a new report, and an expression that looks
 * names up through a provider reading that exporter. StandAt picks the band by setting or clearing
 * the exporter's group and item nodes, and Eval evaluates a text to its result string, in which
 * strings keep their quotes. A locale with a fixed today is installed for each case and the
 * previous one is put back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/locale.h"
#include "expr/evalops.h"
#include "model/pricelist.h"
#include "report/repexport.h"
#include "tests/report/report_support.h"
#include "tests/support/expr_support.h"

namespace {

// A locale whose today is fixed.
class FixedDayLocale : public TUserLocale {
 public:
  // Day, month and year are joined by slashes without padding, so actualdate shows Today in
  // exactly this form.
  std::string ShortDate(const TCalendarDate& Date) const override {
    return std::to_string(Date.Day) + "/" + std::to_string(Date.Month) + "/" +
           std::to_string(Date.Year);
  }
  TCalendarDate Today() const override { return {2026, 12, 10}; }
};

// An exporter standing at a chosen band, with its provider on an expression.
class ReportProviderTest : public ::testing::Test {
 protected:
  // Group and Item are built on Category's address only. Item stands on product A1, whose ordering
  // index, category code and prefix feed the detail-band fields.
  ReportProviderTest()
      : Template(OfferTemplate({{.Code = "A1",
                                 .Name = "Cabinet",
                                 .Price = 100,
                                 .PriceWithTaxes = 120,
                                 .OrderingIndex = 3,
                                 .CategoryCode = "RACKS",
                                 .Prefix = "p-"},
                                {.Code = "B2", .Name = "Shelf", .Price = 10, .PriceWithTaxes = 12},
                                {.Code = "C3", .Name = "Unused", .Price = 1, .PriceWithTaxes = 1}},
                               {{"Units", vtFloat, ""},
                                {"Label", vtString, "\"x\""},
                                {"total", vtInteger, "7"},
                                {"PREFIX", vtString, "\"v\""}})),
        Exporter(Template->PriceList(), Template->AddReport()),
        Provider(&Exporter),
        Expression(CreateStandardExpression()),
        Group(nullptr, &Category),
        Item(&Group, Template->PriceList()->Products(0)),
        Category(Template->PriceList()) {
    // Without this link the expression cannot resolve any field, variable or report function.
    Expression->Provider = &Provider;
    Category.Code = "RACKS";
    Category.SetName("Cabinets");
    // These values are what the detail band reads back: with quantity 2.5, sum is 2.5 × 100 = 250
    // and sumwithtaxes is 2.5 × 120 = 300.
    TSpecProduct* cabinet = Template->PriceList()->Products(0);
    cabinet->SetDimension(pdWidth, 600);
    cabinet->SetDimension(pdHeight, 2000);
    cabinet->SetDimension(pdLength, 800);
    cabinet->SetDimension(pdRackUnits, 42);
    cabinet->Weight = 95000;
    cabinet->PackageVolume = 1.25;
    cabinet->Available = 1;
    cabinet->MeasureUnit.SetCurrentText("pcs");
    cabinet->Quantity = 2.5;
    // With A1 at 2.5, B2 at 1 and C3 left at 0, itemcount() counts two products.
    Template->PriceList()->Products(1)->Quantity = 1;
    // The stored texts line up with the declared variables by index: Units, Label, total, PREFIX.
    Values = {"", "\"x\"", "7", "\"v\""};
    Exporter.VariableValues = &Values;
    // Total 30 and TotalWithTaxes 36 give TOTALWITHTAXES-total the value 6 in every band.
    Exporter.Total = 30;
    Exporter.TotalWithTaxes = 36;
    Exporter.ItemNumber = 4;
    Exporter.GroupNumber = 1;
    Exporter.GroupItemNumber = 2;
    PreviousLocale = SetUserLocale(&Locale);
  }
  // Puts back the locale replaced in the constructor.
  ~ReportProviderTest() override { SetUserLocale(PreviousLocale); }

  std::string Eval(const std::string& text) {
    Expression->SetText(text);
    return Expression->Evaluate();
  }

  enum Band { ReportBand, GroupBand, DetailBand };
  void StandAt(Band band) {
    // Report band: neither node. Group band: the group only. Detail band: both the group and the
    // item.
    Exporter.GroupNode = band == ReportBand ? nullptr : &Group;
    Exporter.ItemNode = band == DetailBand ? &Item : nullptr;
  }

  FixedDayLocale Locale;
  TUserLocale* PreviousLocale = nullptr;
  std::unique_ptr<TSpecTemplate> Template;
  std::vector<std::string> Values;
  TSpecReportExporter Exporter;
  TReportEvalProvider Provider;
  std::unique_ptr<TEvalExpression> Expression;
  TSpecTreeNode Group;
  TSpecTreeNode Item;
  TSpecCategory Category;
};

// Item fields are empty outside a detail band, group fields appear in group and detail bands, and
// run counters, totals and the date appear everywhere.
TEST_F(ReportProviderTest, FieldsHaveValuesOnlyWhereTheirItemOrGroupIsCurrent) {
  struct Case {
    std::string Text;
    std::string Report;  // in the report header and footer
    std::string Group;   // in a group header and footer
    std::string Detail;  // in a detail band
  };
  const Case cases[] = {
      {"code", "", "", "\"A1\""},
      {"Name", "", "", "\"Cabinet\""},
      {"sizeunits", "", "", "42"},
      {"sizeheight", "", "", "2000"},
      {"sizewidth", "", "", "600"},
      {"sizelength", "", "", "800"},
      {"weight", "", "", "95000"},
      {"packagevolume", "", "", "1.25"},
      {"available", "", "", "1"},
      {"measureunit", "", "", "\"pcs\""},
      {"quantity", "", "", "2.5"},
      {"price", "", "", "100"},
      {"pricewithtaxes", "", "", "120"},
      {"sum", "", "", "250"},
      {"sumwithtaxes", "", "", "300"},
      {"groupcode", "", "\"RACKS\"", "\"RACKS\""},
      {"groupname", "", "\"Cabinets\"", "\"Cabinets\""},
      {"total", "30", "30", "30"},
      {"TotalWithTaxes", "36", "36", "36"},
      {"TOTALWITHTAXES-total", "6", "6", "6"},
      {"pnn", "4", "4", "4"},
      {"cnn", "1", "1", "1"},
      {"cpnn", "2", "2", "2"},
      {"actualdate", "\"10/12/2026\"", "\"10/12/2026\"", "\"10/12/2026\""},
      {"prefix", "", "", "\"p-\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    StandAt(ReportBand);
    EXPECT_EQ(Eval(c.Text), c.Report);
    StandAt(GroupBand);
    EXPECT_EQ(Eval(c.Text), c.Group);
    StandAt(DetailBand);
    EXPECT_EQ(Eval(c.Text), c.Detail);
  }
}

// A second product shares code A1. The current item's fields come from its own product: name Twin
// and sum 7 × 3 = 21.
TEST_F(ReportProviderTest, TheFieldsOfAnItemAreItsOwnWhenAnotherProductHasItsCode) {
  TSpecProduct* twin = Template->PriceList()->AddProduct();
  twin->Code = "A1";
  twin->Name.SetCurrentText("Twin");
  twin->Price = 7;
  twin->Quantity = 3;
  TSpecTreeNode twinItem(&Group, twin);
  Exporter.GroupNode = &Group;
  Exporter.ItemNode = &twinItem;
  EXPECT_EQ(Eval("name"), "\"Twin\"");
  EXPECT_EQ(Eval("sum"), "21");
  // The functions find the first product of the code.
  EXPECT_EQ(Eval("quantity(\"A1\")"), "2.5");
  EXPECT_EQ(Eval("iteminfo(\"A1\", 1)"), "\"Cabinet\"");
}

// Names match whatever their case ("label" finds Label), and a field takes precedence over a
// variable of the same name. An unknown name raises with the name in capitals.
TEST_F(ReportProviderTest, VariablesAreReadAsStoredAndFieldsShadowThem) {
  StandAt(ReportBand);
  EXPECT_EQ(Eval("Units"), "");       // a float variable with an empty value stays empty
  EXPECT_EQ(Eval("label"), "\"x\"");  // a string variable keeps its quotes
  EXPECT_EQ(Eval("Total"), "30");     // the field, not the variable "total"
  EXPECT_EQ(Eval("Prefix"), "");      // the field, empty without an item
  EXPECT_TRUE(Provider.IsVariable("UNITS"));
  EXPECT_FALSE(Provider.IsVariable("NOSUCHNAME"));
  EXPECT_RAISES(Eval("NoSuchName"), "Invalid variable name: \"NOSUCHNAME\"\r\n1");
}

// The evaluator reads a name with one call; it must answer what the two questions answer.
TEST_F(ReportProviderTest, ReadingANameAnswersWhatTheTwoQuestionsAnswer) {
  // ReadVariable both reports whether a name exists and yields its value; it must agree with
  // IsVariable and GetVariable in every band.
  for (const Band band : {ReportBand, GroupBand, DetailBand}) {
    StandAt(band);
    for (const char* name :
         {"CODE", "SUM", "GROUPNAME", "TOTAL", "ACTUALDATE", "PREFIX", "UNITS", "LABEL", "NOPE"}) {
      SCOPED_TRACE(std::string(name) + " in band " + std::to_string(band));
      std::string read;
      const bool known = Provider.ReadVariable(name, read);
      EXPECT_EQ(known, Provider.IsVariable(name));
      // Starting from a non-empty text checks that GetVariable overwrites it, including with an
      // empty value for an unknown name.
      std::string got = "stale";
      Provider.GetVariable(name, got);
      EXPECT_EQ(read, got);
    }
  }
}

TEST_F(ReportProviderTest, FunctionsReadTheProductsQuantityFieldsAndRefuseTheRunsOwn) {
  StandAt(ReportBand);
  struct Case {
    std::string Text;
    std::string Result;
  };
  // For A1, iteminfo index 5 yields its quantity 2.5 and index 9 its sumwithtaxes 300, while index
  // 17 and an unknown code yield nothing. A call with the wrong number of arguments, such as
  // round(1, 2), also gives an empty result.
  const Case cases[] = {
      {"quantity(\"A1\")", "2.5"},
      {"quantity(\"nope\")", "0"},
      {"itemcount()", "2"},
      {"iteminfo(\"A1\", 5)", "2.5"},
      {"iteminfo(\"A1\", 9)", "300"},
      {"iteminfo(\"A1\", 17)", ""},
      {"iteminfo(\"nope\", 0)", ""},
      {"round(2.5)", "2"},
      {"concat(1, \"a\")", "\"1a\""},
      {"round(1, 2)", ""},
      {"average()", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Eval(c.Text), c.Result);
  }
  for (const char* name : {"stat(0)", "firstitem()", "nextitem()"}) {
    SCOPED_TRACE(name);
    std::string upper = name;
    // Keeps the name before "(" and shifts each letter to capitals, which holds because these
    // names contain only lowercase letters, e.g. "stat(0)" becomes "STAT".
    upper = upper.substr(0, upper.find('('));
    for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
    EXPECT_FALSE(Provider.IsFunction(upper));
    EXPECT_RAISES(Eval(name), "Invalid function name: \"" + upper + "\"\r\n1");
  }
  // CPNN is field 21, and stat is not a field at all.
  EXPECT_EQ(TReportEvalProvider::FieldIndex("CPNN"), 21);
  EXPECT_EQ(TReportEvalProvider::FieldIndex("stat"), -1);
}

TEST_F(ReportProviderTest, AVariableWithoutItsValueRaisesTheIndexError) {
  // Only the first variable keeps a stored text, so reading Label (index 1) raises the list's
  // index error for 1.
  Values.resize(1);
  StandAt(ReportBand);
  EXPECT_RAISES(Eval("label"), "List index out of bounds (1)");
}

}  // namespace
