#include "report/processindicator.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <string>

#include "platform/cp1251_qt.h"
#include "tests/app/app_support.h"

namespace {

class ProcessFormTest : public GuiTest {};

TEST_F(ProcessFormTest, IsAFramelessCentredWindowThatShowsAndHidesItsText) {
  TProcessForm form;
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.size(), QSize(267, 55));
  EXPECT_EQ(form.ProcessTitle->text(), "Processing...");
  EXPECT_EQ(form.ProcessTitle->geometry(), QRect(0, 0, 267, 55));
  EXPECT_FALSE(form.isVisible());

  form.ShowProgress("\xDD\xEA\xF1\xEF\xEE\xF0\xF2...");  // "Экспорт..."
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.ProcessTitle->text(), "\u042d\u043a\u0441\u043f\u043e\u0440\u0442...");
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(form.frameGeometry().center(), screen.center());

  form.HideProgress();
  EXPECT_FALSE(form.isVisible());
}

// The export's message that no application opens the workbook came while the progress window
// stood behind the preview, listed among the program's windows until the export ended.
TEST_F(ProcessFormTest, GoesWhenAModalWindowOpensDuringTheExport) {
  TProcessForm form;
  struct Row {
    std::string name;
    bool modal;
  };
  const Row rows[] = {{"a message box", true}, {"a window that is not modal", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form.ShowProgress("Exporting...");
    QDialog other;
    other.setModal(row.modal);
    other.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.isVisible(), !row.modal);
    other.hide();
    form.HideProgress();
  }
  // Hidden, the window no longer watches: a modal window later on leaves it alone.
  QDialog later;
  later.setModal(true);
  later.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
  later.hide();
}

}  // namespace
