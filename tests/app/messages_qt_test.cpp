/*
 * Checks TQtMessageWindow's message boxes and the Windows-1251 to QString bridge they use.
 * ShowAndInspect queues a zero timer and then calls ShowMessage or ShowFileMessage. The timer
 * fires inside the box's modal loop, records what the box shows into a SeenBox, and clicks the
 * first button so the call returns. The fixture sets the application title in the code page and
 * restores the previous one afterwards.
 */
#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <string>

#include "platform/cp1251.h"
#include "platform/cp1251_qt.h"
#include "platform/fonts_qt.h"
#include "platform/messages_qt.h"
#include "tests/app/app_support.h"

namespace {

// What the open message box looked like when the test closed it.
struct SeenBox {
  // Stays false when no message box was the active modal widget as the timer fired; every other
  // field then keeps its default.
  bool Found = false;
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  int Buttons = 0;
  QString ButtonText;
  bool Parentless = false;
  bool Centred = false;
  QString Face;
};

// Shows text in the window and inspects the modal box from inside its own loop, then
// presses its only button.
SeenBox ShowAndInspect(TQtMessageWindow& window, const std::string& text,
                       const std::string& filePath = {}) {
  SeenBox seen;
  // The single shot fires only once the box's modal loop is processing events, so by then the box
  // is the active modal widget.
  QTimer::singleShot(0, [&seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    seen.Found = true;
    seen.Title = box->windowTitle();
    seen.Text = box->text();
    seen.Icon = box->icon();
    seen.Buttons = static_cast<int>(box->buttons().size());
    if (!box->buttons().isEmpty()) seen.ButtonText = box->buttons().front()->text();
    seen.Parentless = box->parentWidget() == nullptr;
    if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
      seen.Face = QFontInfo(label->font()).family();
    }
    const QPoint middle = QGuiApplication::primaryScreen()->geometry().center();
    // A frame centre within one pixel, by Manhattan distance, of the primary screen's centre
    // counts as centred. For example, on 1024 x 768 the screen centre is (511, 383), and a box
    // centred at (512, 383) still counts.
    seen.Centred = (box->frameGeometry().center() - middle).manhattanLength() <= 1;
    // Clicking the button ends the modal loop, so the Show call returns with seen filled.
    box->buttons().front()->click();
  });
  if (filePath.empty())
    window.ShowMessage(text);
  else
    window.ShowFileMessage(text, filePath);
  return seen;
}

// With the application's title and font as the start-up sets them.
class QtMessageWindowTest : public DesignFontGuiTest {
 protected:
  void SetUp() override {
    DesignFontGuiTest::SetUp();
    Previous = ApplicationTitle();
    SetApplicationTitle("\xCC\xE0\xF1\xF2\xE5\xF0");  // "Мастер"
  }
  void TearDown() override {
    SetApplicationTitle(Previous);
    DesignFontGuiTest::TearDown();
  }
  // The title before the case, restored in TearDown.
  std::string Previous;
};

TEST_F(QtMessageWindowTest, ParentlessCentredBoxWithOneOkCaptionedWithTheTitle) {
  TQtMessageWindow window;
  // "Ошибка" in Windows-1251.
  const SeenBox seen = ShowAndInspect(window, "\xCE\xF8\xE8\xE1\xEA\xE0: 1");
  ASSERT_TRUE(seen.Found) << "no modal message box was open";
  // Title and text are compared in Unicode: the box must convert the code-page bytes.
  EXPECT_EQ(seen.Title, QString::fromUtf8("\u041C\u0430\u0441\u0442\u0435\u0440"));
  EXPECT_EQ(seen.Text, QString::fromUtf8("\u041E\u0448\u0438\u0431\u043A\u0430: 1"));
  EXPECT_EQ(seen.Icon, QMessageBox::NoIcon);
  EXPECT_EQ(seen.Buttons, 1);
  EXPECT_TRUE(seen.Parentless);
  EXPECT_TRUE(seen.Centred);
  EXPECT_EQ(seen.Face, StandInFamily(TDesignFace::Tahoma)) << "the program's face";
}

TEST_F(QtMessageWindowTest, ErrorWindowCarriesTheCriticalIcon) {
  TQtMessageWindow window(TQtMessageWindow::TKind::Error);
  const SeenBox seen = ShowAndInspect(window, "Read beyond the end.");
  ASSERT_TRUE(seen.Found);
  EXPECT_EQ(seen.Text, "Read beyond the end.");
  EXPECT_EQ(seen.Icon, QMessageBox::Critical);
  EXPECT_EQ(seen.Buttons, 1);
}

TEST_F(QtMessageWindowTest, NeitherBoxCanBeMinimizedOrMaximizedAway) {
  for (const auto kind : {TQtMessageWindow::TKind::Message, TQtMessageWindow::TKind::Error}) {
    SCOPED_TRACE(kind == TQtMessageWindow::TKind::Error ? "error" : "message");
    TQtMessageWindow window(kind);
    Qt::WindowFlags flags;
    bool cameBack = false;
    bool keptItsSize = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      flags = box->windowFlags();
      // As a window manager that offers the buttons on every frame does.
      box->setWindowState(Qt::WindowMinimized);
      // qWaitFor processes events until the box is restored and visible, or until its default
      // timeout ends.
      cameBack = QTest::qWaitFor([box] { return !box->isMinimized() && box->isVisible(); });
      box->setWindowState(Qt::WindowMaximized);
      QTest::qWait(50);
      // After 50 ms of events, the box must no longer be maximized.
      keptItsSize = !box->isMaximized();
      box->buttons().front()->click();
    });
    window.ShowMessage("Unable to save");
    // A plain dialog window. With CustomizeWindowHint, the hints alone choose the title buttons,
    // so only the close button may remain.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(cameBack) << "the minimized box stayed away";
    EXPECT_TRUE(keptItsSize) << "the box stayed maximized";
  }
}

// A message names a file whose path Windows-1251 cannot write: the box shows the path whole,
// and the rest of the message as the code page gives it.
TEST_F(QtMessageWindowTest, AFilePathReachesTheBoxWhole) {
  struct Row {
    const char* Name;
    std::string Path;
  };
  const Row rows[] = {
      {"Chinese", "/home/user/\xE6\x96\x87\xE6\xA1\xA3/Offer.xlsx"},
      {"Greek", "/home/user/\xCE\x88\xCE\xB3\xCE\xB3\xCF\x81\xCE\xB1\xCF\x86\xCE\xB1/Offer.xlsx"},
      {"accented", "/home/jos\xC3\xA9/Offer.xlsx"},
      {"Cyrillic, which the code page writes", "/home/user/\xD0\x94\xD0\xBE\xD0\xBA/Offer.xlsx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // "Файл" before the path: the message's own Cyrillic stays as it is.
    const std::string text =
        "\xD4\xE0\xE9\xEB \"" + Utf8ToCp1251(row.Path) + "\": Permission denied";
    // The path goes in whole from the UTF-8 argument, while the code-page bytes around it are
    // converted. Chinese, Greek and accented letters cannot be written into text itself, so the
    // path must come from the second argument.
    const QString expected = QString::fromUtf8("\u0424\u0430\u0439\u043B \"") +
                             QString::fromUtf8(row.Path.c_str()) + "\": Permission denied";
    EXPECT_EQ(MessageTextWithPath(text, row.Path), expected);
    // With an empty path, the text is converted as it stands.
    EXPECT_EQ(MessageTextWithPath(text, ""), Cp1251ToQString(text));
  }
  TQtMessageWindow window(TQtMessageWindow::TKind::Error);
  const std::string path = rows[0].Path;
  const SeenBox seen =
      ShowAndInspect(window, "Unable to save \"" + Utf8ToCp1251(path) + "\"", path);
  ASSERT_TRUE(seen.Found);
  EXPECT_EQ(seen.Text, "Unable to save \"" + QString::fromUtf8(path.c_str()) + "\"");
}

TEST(Cp1251QtBridge, EveryByteSurvivesTheRoundTripThroughQString) {
  // Every byte value from 0 to 255, once each, in order.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const QString text = Cp1251ToQString(all);
  EXPECT_EQ(text.size(), 256);
  // Byte 0x98 maps to the code point of the same value, so the round trip holds for it too.
  EXPECT_EQ(text.at(0x98).unicode(), 0x0098);
  // Byte 0xC0 is the Cyrillic capital A, U+0410.
  EXPECT_EQ(text.at(0xC0), QChar(0x0410));
  EXPECT_EQ(QStringToCp1251(text), all);
  // Characters outside the code page, including one beyond the BMP, become "?".
  EXPECT_EQ(QStringToCp1251(QString::fromUtf8("a\u4E2D\U0001F600b")), "a??b");
}

}  // namespace
