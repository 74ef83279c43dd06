// The report form under the engine: a run whose start leads straight to the finish shows the
// preview with the texts the run's start put on the form.

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "engine/runtime.h"
#include "graph/elements.h"
#include "graph/visual.h"
#include "model/pricelist.h"
#include "model/saver.h"
#include "report/repview.h"
#include "tests/app/app_support.h"
#include "tests/support/loaded_scheme.h"
#include "tests/support/scripted_forms.h"

namespace {

// Runs with the application that the GUI fixture provides.
class ReportFormRunTest : public GuiTest {};

TEST_F(ReportFormRunTest, TheFinishShowsThePreviewWithTheTextsOfTheRunsStart) {
  const IdleScheme scheme;
  LoadedScheme loaded(scheme.Bytes);
  TSpecTemplate& templ = *loaded.Template;
  TSpecLinkMap& links = *loaded.LinkMap;

  // The engine shows its screens through the scripted form and its finish through the real report
  // form.
  TSpecRunTime engine(&templ, &links);
  TScriptedScreenForm screens;
  TExecReportForm report;
  engine.ScreenForm = &screens;
  engine.ReportForm = &report;
  engine.Start();
  // The one product, added as if an action had run.
  engine.Transition->SetQuantity(templ.PriceList()->Products(0)->Code, 2);

  std::vector<std::string> shown;
  bool backEnabled = true;
  // Fires once the report form's modal loop is running inside Run. It collects each row's code,
  // label and sum columns, then closes the form so that Run can return.
  QTimer::singleShot(0, [&] {
    ASSERT_EQ(QApplication::activeModalWidget(), &report);
    for (int i = 0; i < report.PreviewList->topLevelItemCount(); ++i) {
      shown.push_back(report.PreviewList->topLevelItem(i)->text(0).toStdString() + "|" +
                      report.PreviewList->topLevelItem(i)->text(3).toStdString() + "|" +
                      report.PreviewList->topLevelItem(i)->text(4).toStdString());
    }
    // Back is disabled because the run's start leads straight to the finish, leaving no screen to
    // go back to.
    backEnabled = report.BackBtn->isEnabled();
    report.CloseBtn->click();
  });
  engine.Run();

  EXPECT_TRUE(engine.Finished);
  EXPECT_FALSE(backEnabled);
  // Two units at 1000.00 sum to 2000.00; VAT adds 400.00 for a total of 2400.00, and an empty
  // separator row ends the list.
  const std::vector<std::string> expected = {"RACK-42|1000.00|2000.00", "|Sum, UAH:|2000.00",
                                             "|VAT, UAH:|400.00", "|Total, UAH:|2400.00", "||"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(report.windowTitle(), "Preview");
  EXPECT_EQ(report.ScreenTitle->text(), "Preview");
  EXPECT_EQ(report.NextBtn->text(), "Export");
  EXPECT_EQ(report.CloseBtn->text(), "Close");
  EXPECT_EQ(report.ReportTexts[9], "Exporting to Excel. Please wait...");
  EXPECT_EQ(report.PreviewList->headerItem()->text(4), "Sum");
}

}  // namespace
