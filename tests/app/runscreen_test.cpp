/*
 * Checks TExecScreenForm, the form that shows one screen of questions. It covers where the
 * designed components stand, the texts the setters put on them, how question panels stack in the
 * scrolling question area, what each Add operation builds, and how the form's height follows its
 * panels and the screen. Other cases show the form modally and drive it with ModalRobot steps,
 * which return false until the expected modal window is up and then click, type or close, so that
 * ShowModal's result and the bound handlers can be checked. File dialogs, the wheel, Tab and
 * window states are tested the same way. Cases that need another screen height or a window frame
 * rerun this binary in a child process with an environment variable set.
 */
#include "app/runscreen.h"

#include <QtTest/qtestspontaneevent.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QWheelEvent>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cp1251_qt.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/fonts_qt.h"
#include "report/repview.h"
#include "tests/app/app_support.h"
#include "tests/support/platform_fakes.h"
#include "tests/support/test_paths.h"

namespace {

// ScreenFormInChild derives from this fixture so that a child process can be started on exactly
// the child-only cases by their fixture's name.
class ScreenFormTest : public GuiTest {};
// The cases that run only in a child process of a case of ScreenFormTest.
class ScreenFormInChild : public ScreenFormTest {};

// A null widget gives an empty rectangle, so a component the form lacks fails its row's comparison
// instead of crashing the loop.
QRect GeometryOf(const QWidget* widget) {
  return widget ? widget->geometry() : QRect();
}

// The press lands 3 pixels in from the top-left corner, inside even the 18-by-17 check box.
void Click(QWidget* widget) {
  SendClick(widget, QPoint(3, 3));
}

void Key(QWidget* widget, int key) {
  // Only the press is sent, synchronously through sendEvent; no release follows it.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
}

// The design sizes are linked: MinHeight is the 375-pixel design height, and ChromeHeight 131 is
// the title panel's 79 plus the control panel's 52, which leaves the question area 375 - 131 = 244
// pixels.
TEST_F(ScreenFormTest, ComponentsStandWhereTheFormDescriptionPutsThem) {
  TExecScreenForm form;
  EXPECT_EQ(form.size(), QSize(524, 375));
  EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "the dialog frame is not resizable";
  EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
      << "a dialog frame has neither Minimize nor Maximize";
  EXPECT_EQ(form.MinHeight, 375);
  EXPECT_EQ(form.ChromeHeight, 131);
  EXPECT_EQ(form.font().family(), StandInFamily(TDesignFace::Tahoma));
  EXPECT_EQ(form.font().pixelSize(), 11);
  EXPECT_FALSE(form.ActualLbl->text().isEmpty()) << "today's date";
  // A date as wide as those the title panel was laid out for: a wider one moves the caption.
  form.SetActualLbl("11.12.2026");

  struct Row {
    std::string name;
    const QWidget* widget;
    QRect geometry;
  };
  // Positions are in each widget's parent's coordinates, as QWidget::geometry gives them; the
  // control panel starts at y 323, that is 375 - 52, where the question area from 79 and 244 high
  // ends.
  const Row rows[] = {
      {"ControlPanel", form.ControlPanel, {0, 323, 524, 52}},
      {"TitlePanel", form.TitlePanel(), {0, 0, 524, 79}},
      {"Bevel1", form.Bevel1, {0, 0, 524, 2}},
      {"ScreenTitle", form.ScreenTitle, {10, 8, 315, 13}},
      {"ScreenDesc", form.ScreenDesc, {9, 25, 504, 44}},
      {"ActualLbl", form.ActualLbl, {448, 8, 68, 13}},
      {"QuestionsField", form.QuestionsField, {0, 79, 524, 244}},
      {"BackBtn", form.BackBtn, {280, 14, 75, 25}},
      {"NextBtn", form.NextBtn, {356, 14, 75, 25}},
      {"CloseBtn", form.CloseBtn, {438, 14, 75, 25}},
      {"ActualTitleLbl", form.ActualTitleLbl, {289, 8, 164, 13}},
      {"Image1", form.Image1, {8, 10, 111, 35}},
      {"LoadBtn", form.LoadBtn, {220, 14, 25, 25}},
      {"SaveBtn", form.SaveBtn, {248, 14, 25, 25}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GeometryOf(row.widget), row.geometry);
  }
  EXPECT_TRUE(form.ScreenTitle->font().bold());
  EXPECT_TRUE(form.NextBtn->isDefault());
  EXPECT_FALSE(form.Image1->pixmap().isNull());
  EXPECT_FALSE(form.LoadBtn->icon().isNull());
  EXPECT_FALSE(form.SaveBtn->icon().isNull());
  EXPECT_EQ(form.ScreenDesc->BorderStyle(), THyperLinkView::bsNone);
  EXPECT_EQ(form.ScreenDesc->LinkColor(), QColor(Qt::blue));
  EXPECT_TRUE(form.ScreenDesc->LinkUnderline());

  // The title panel lists its own controls.
  ASSERT_EQ(form.TitlePanel()->ControlCount(), 4);
  // Controls takes a zero-based index and gives null past the last control, unlike QuestionPanel,
  // which throws.
  EXPECT_EQ(form.TitlePanel()->Controls(1)->Kind(), TFormControlKind::Description);
  EXPECT_EQ(form.TitlePanel()->Controls(4), nullptr);
}

TEST_F(ScreenFormTest, TextsOfTheRunGoOnTheirControls) {
  TExecScreenForm form;
  form.SetActualLbl("01.02.2026");
  // The caption is given as Windows-1251 bytes and compared after Cp1251ToQString converts them,
  // so the setter must convert the same way.
  form.SetActualTitleLbl("\xC0\xEA\xF2\xF3\xE0\xEB\xFC\xED\xEE:");  // "Актуально:"
  form.SetBackBtnCaption("< Back");
  form.SetNextBtnCaption("Next >");
  form.SetCloseBtnCaption("Close");
  form.SetSaveBtnHint("Save state");
  form.SetLoadBtnHint("Load state");
  form.SetCaption("Racks & cabinets");
  // The title passes through EscapeAmpersands before it reaches the label, while the caption is
  // given the raw string.
  form.SetScreenTitle(IExecScreenForm::EscapeAmpersands("Racks & cabinets"));
  EXPECT_EQ(form.ActualLbl->text(), "01.02.2026");
  EXPECT_EQ(form.ActualTitleLbl->text(), Cp1251ToQString("\xC0\xEA\xF2\xF3\xE0\xEB\xFC\xED\xEE:"));
  EXPECT_EQ(form.BackBtn->text(), "< Back");
  EXPECT_EQ(form.NextBtn->text(), "Next >");
  EXPECT_EQ(form.CloseBtn->text(), "Close");
  EXPECT_EQ(form.SaveBtn->toolTip(), "Save state");
  EXPECT_EQ(form.LoadBtn->toolTip(), "Load state");
  // The caption takes the title unchanged; the label shows one "&" and underlines nothing.
  EXPECT_EQ(form.windowTitle(), "Racks & cabinets");
  EXPECT_EQ(form.ScreenTitle->text(), "Racks & cabinets");
  EXPECT_EQ(form.ScreenTitle->textFormat(), Qt::PlainText);
  EXPECT_EQ(form.ScreenTitle->buddy(), nullptr);
  form.SetBackBtnEnabled(false);
  EXPECT_FALSE(form.BackBtn->isEnabled());

  // A title wider than the label is cut off at its right end.
  form.SetScreenTitle(std::string(200, 'W'));
  // The box stays the designed 315 by 13, so the rest of the text is clipped rather than widening
  // the label.
  EXPECT_EQ(form.ScreenTitle->geometry(), QRect(10, 8, 315, 13));

  // A one-line description makes the title panel 50 high; the question area takes the rest.
  form.SetScreenDesc("One <r>line</>.");
  form.AdjustScreenDescHeight();
  EXPECT_EQ(form.ScreenDesc->height(), 15);
  form.FitPanelHeight(form.TitlePanel());
  EXPECT_EQ(form.TitlePanel()->height(), 50);
  EXPECT_EQ(form.QuestionsField->geometry(), QRect(0, 50, 524, 375 - 50 - 52));
}

TEST_F(ScreenFormTest, PanelsStackInCreationOrderAcrossTheQuestionArea) {
  TExecScreenForm form;
  TFormPanel* first = form.AddQuestionPanel();
  // A new panel is 150 high and as wide as the form, at the top of the area's content.
  EXPECT_EQ(first->geometry(), QRect(0, 0, 524, 150));
  EXPECT_EQ(first->font().family(), StandInFamily(TDesignFace::Tahoma));
  // Two panels do not fit the area's 244 pixels: they make room for the scroll bar.
  TFormPanel* second = form.AddQuestionPanel();
  // With 300 pixels of panels against 244, the vertical scroll bar appears and both panels narrow
  // by its width, which the style supplies.
  const int scrollBar = form.QuestionsField->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  EXPECT_EQ(form.QuestionPanelCount(), 2);
  EXPECT_EQ(form.QuestionPanel(1), second);
  EXPECT_EQ(first->geometry(), QRect(0, 0, 524 - scrollBar, 150));
  EXPECT_EQ(second->geometry(), QRect(0, 150, 524 - scrollBar, 150));

  // An empty panel fits to 10 pixels; the next one moves up against it.
  form.FitPanelHeight(first);
  // An empty panel fits to the 10-pixel margin alone, and the panels below it are pulled up at
  // once.
  EXPECT_EQ(first->height(), 10);
  EXPECT_EQ(second->y(), 10);
  form.AddQuestionLabel(second, "Title", 10, 10, nullptr);
  form.FitPanelHeight(second);
  // The label at y 10, 13 high, ends at 23; the margin makes 33, and 10 + 33 = 43 fits in 244, so
  // the scroll bar goes and the width is 524 again.
  EXPECT_EQ(second->height(), 10 + 13 + 10);
  EXPECT_EQ(second->width(), 524) << "the two fit again";

  // Four panels now total 10 + 33 + 150 + 150 = 343, more than 244, so every panel narrows again
  // and the fourth starts at 10 + 33 + 150 = 193.
  form.AddQuestionPanel();
  form.AddQuestionPanel();
  for (int i = 0; i < form.QuestionPanelCount(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(form.QuestionPanel(i)->width(), 524 - scrollBar);
  }
  EXPECT_EQ(form.QuestionPanel(3)->y(), 10 + 33 + 150);
  EXPECT_EQ(form.QuestionsField->widget()->height(), 10 + 33 + 300);

  // With four panels the valid indexes are 0 to 3; index 4 throws EListError with the index in its
  // message.
  try {
    form.QuestionPanel(4);
    ADD_FAILURE() << "no error";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (4)");
  }
  // Clearing takes the panels off the area's content widget as well as out of the count.
  form.ClearQuestionPanels();
  EXPECT_EQ(form.QuestionPanelCount(), 0);
  EXPECT_TRUE(form.QuestionsField->widget()->findChildren<TFormPanel*>().isEmpty());
}

// A screen of many questions, built as the engine builds one (a panel, its title, an edit, the
// panel fitted; then the form fitted and shown), on a hidden form and on a shown one: each
// panel is placed a few times, not once for every panel of the screen, and they stack as any
// screen's panels do.
TEST_F(ScreenFormTest, AScreenOfManyQuestionsPlacesEachPanelAFewTimes) {
  struct Row {
    int questions;
    bool shownWhileBuilt;
  };
  // The two hidden rows show how placements grow from 200 to 400 questions; the last builds the
  // same 400 on a form already shown, where every change reaches a visible window.
  const Row rows[] = {{200, false}, {400, false}, {400, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.questions) + (row.shownWhileBuilt ? ", shown" : ", hidden"));
    TExecScreenForm form;
    const int scrollBar = form.QuestionsField->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (row.shownWhileBuilt) form.show();
    form.FitPanelHeight(form.TitlePanel());
    for (int i = 0; i < row.questions; ++i) {
      TFormPanel* panel = form.AddQuestionPanel();
      form.AddQuestionLabel(panel, "Question " + std::to_string(i), 10, 10, nullptr);
      // Panels of two heights.
      form.AddEdit(panel, 10, i % 3 ? 43 : 63, 100, "1");
      // Worked through: the edit is 21 high, so at y 43 it ends at 64 and the panel fits to 74,
      // and at y 63 it ends at 84 and fits to 94; one panel in three is the taller.
      form.FitPanelHeight(panel);
    }
    form.FitFormHeight();
    form.show();
    QCoreApplication::processEvents();
    // Six placements per question is 2400 for 400 questions; moving every earlier panel again for
    // each new one would go far past that.
    EXPECT_LE(form.PanelPlacements, 6 * row.questions);

    // The panels must stand end to end, each at the sum of the heights above it, with the content
    // widget exactly as tall as all of them.
    int top = 0;
    for (int i = 0; i < row.questions; ++i) {
      const TFormPanel* panel = form.QuestionPanel(i);
      ASSERT_EQ(panel->geometry(), QRect(0, top, 524 - scrollBar, i % 3 ? 74 : 94)) << i;
      top += panel->height();
    }
    EXPECT_EQ(form.QuestionsField->widget()->size(), QSize(524 - scrollBar, top));
    form.hide();
  }
}

TEST_F(ScreenFormTest, WidgetOperationsMakeTheirControlsInCreationOrder) {
  TExecScreenForm form;
  TFormPanel* panel = form.AddQuestionPanel();
  // The question label is the first control, at index 0; the check box made next is index 1.
  const int labelHeight = form.AddQuestionLabel(panel, "A&B", 10, 10, nullptr);
  IFormControl* box = form.AddCheckBox(panel, 10, 33, true);
  const int descHeight = form.AddDescription(panel, "Two\nlines <x>here</>", 30, 33);
  IFormControl* edit = form.AddEdit(panel, 10, 60, 100, "\xC4\xE0 \"q\"");
  IFormControl* readOnly = form.AddReadOnlyEdit(panel, 10, 90, 200, "shown");
  IFormControl* radio = form.AddRadioButton(panel, 7, 10, 120, false);
  IFormControl* combo = form.AddComboBox(panel, 10, 140, 200);

  EXPECT_EQ(labelHeight, 13);
  // The newline makes two lines of 13 plus 2, that is 28, which is also the view's height checked
  // below.
  EXPECT_EQ(descHeight, 2 * 13 + 2);
  ASSERT_EQ(panel->ControlCount(), 7);
  const TFormControlKind kinds[] = {
      TFormControlKind::Label,    TFormControlKind::CheckBox, TFormControlKind::Description,
      TFormControlKind::Edit,     TFormControlKind::Edit,     TFormControlKind::RadioButton,
      TFormControlKind::ComboBox,
  };
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(panel->Controls(i)->Kind(), kinds[i]);
  }
  // Index 7 is one past the seven controls here; the wide label added below takes it.
  EXPECT_EQ(panel->Controls(7), nullptr);

  auto* label = dynamic_cast<TFormLabel*>(panel->Controls(0));
  ASSERT_NE(label, nullptr);
  // Caption keeps the ampersand doubled, while the text shows one, as with the screen title.
  EXPECT_EQ(label->Caption(), "A&&B");
  EXPECT_EQ(label->text(), "A&B");
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->pos(), QPoint(10, 10));
  // Question labels size themselves to their text, on one line.
  const int shortWidth = label->width();
  // A hundred W's on a line that does not wrap make the label wider than the whole 524-pixel form.
  form.AddQuestionLabel(panel, std::string(100, 'W') + "\nsecond line", 10, 200, nullptr);
  auto* wide = dynamic_cast<TFormLabel*>(panel->Controls(7));
  ASSERT_NE(wide, nullptr);
  EXPECT_GT(wide->width(), 524);
  EXPECT_GT(wide->width(), shortWidth);
  EXPECT_FALSE(wide->wordWrap());

  EXPECT_TRUE(box->Checked());
  // The check box is made without text, 18 by 17; its words come from a separate description or
  // label beside it.
  EXPECT_EQ(dynamic_cast<QWidget*>(box)->geometry(), QRect(10, 33, 18, 17));
  EXPECT_TRUE(dynamic_cast<QCheckBox*>(box)->text().isEmpty());

  auto* view = dynamic_cast<TFormDescription*>(panel->Controls(2));
  ASSERT_NE(view, nullptr);
  // The description runs from x 30 to 20 pixels short of the form's width: 524 - 30 - 20 = 474
  // wide.
  EXPECT_EQ(view->geometry(), QRect(30, 33, 524 - 30 - 20, 28));
  EXPECT_EQ(view->BorderStyle(), THyperLinkView::bsNone);
  // Its base colour is the panel's window colour, so the text area does not stand out from the
  // panel.
  EXPECT_EQ(view->palette().color(QPalette::Base), panel->palette().color(QPalette::Window));

  EXPECT_EQ(dynamic_cast<QWidget*>(edit)->geometry(), QRect(10, 60, 100, 21));
  EXPECT_EQ(edit->Text(), "\xC4\xE0 \"q\"");
  EXPECT_FALSE(edit->ReadOnly());
  // A typed character outside Windows-1251 reads as "?".
  dynamic_cast<QLineEdit*>(edit)->setText(QString::fromUtf8("x\xE2\x82\xAC\xE4\xB8\xADy"));
  EXPECT_EQ(edit->Text(), "x\x88?y");
  EXPECT_TRUE(readOnly->ReadOnly());
  EXPECT_EQ(readOnly->Text(), "shown");

  // The tag carries the answer number given at creation, here 7, whatever the button's position.
  EXPECT_EQ(radio->Tag(), 7);
  EXPECT_FALSE(radio->Checked());
  EXPECT_EQ(dynamic_cast<QWidget*>(radio)->geometry(), QRect(10, 120, 20, 17));

  auto* list = dynamic_cast<QComboBox*>(combo);
  ASSERT_NE(list, nullptr);
  EXPECT_FALSE(list->isEditable());
  EXPECT_EQ(combo->ItemCount(), 0);
  // A new list has no items and no selection, reported as -1.
  EXPECT_EQ(combo->ItemIndex(), -1);
  combo->AddItem("first", 0);
  combo->AddItem("\x98 odd \xFF", 2);
  // Duplicate texts are kept as separate items, each with its own data.
  combo->AddItem("first", 3);
  EXPECT_EQ(combo->ItemCount(), 3);
  EXPECT_EQ(combo->ItemText(1), "\x98 odd \xFF");
  EXPECT_EQ(combo->ItemData(2), 3);
  // An index past the end gives empty text and ItemData(-1) gives -1; selecting index 9 of three
  // items leaves nothing selected.
  EXPECT_EQ(combo->ItemText(3), "");
  EXPECT_EQ(combo->ItemData(-1), -1);
  combo->SetItemIndex(2);
  EXPECT_EQ(combo->ItemIndex(), 2);
  combo->SetItemIndex(9);
  EXPECT_EQ(combo->ItemIndex(), -1);

  form.FitPanelHeight(panel);
  // The wide label at y 200 is the lowest control, so the fit is its bottom plus the 10-pixel
  // margin.
  EXPECT_EQ(panel->height(), 200 + wide->height() + 10);
}

TEST_F(ScreenFormTest, StringEditsAreCappedSoTheQuotedValueFitsAStreamString) {
  TExecScreenForm form;
  TFormPanel* panel = form.AddQuestionPanel();
  auto* edit = dynamic_cast<QLineEdit*>(form.AddEdit(panel, 10, 10, 200, ""));
  ASSERT_NE(edit, nullptr);
  // Every character doubled by its escape, plus the two quotes: at most 65535 bytes.
  EXPECT_LE(2 * edit->maxLength() + 2, 65535);
  // 40000 is above any cap that check allows, yet a value given at creation reads back whole.
  const std::string stored(40000, 'x');
  IFormControl* longer = form.AddEdit(panel, 10, 40, 200, stored);
  EXPECT_EQ(longer->Text(), stored) << "a longer stored value is shown whole";
}

TEST_F(ScreenFormTest, RadioButtonsAreExclusivePerPanelAndLabelsSelectTheirLinkedControl) {
  TExecScreenForm form;
  TFormPanel* first = form.AddQuestionPanel();
  TFormPanel* second = form.AddQuestionPanel();
  // Indexes used below: in the first panel a, b, the label "Answer B" and e are 0 to 3; in the
  // second c, d, box and the labels "Box" and "Nothing linked" are 0 to 4.
  IFormControl* a = form.AddRadioButton(first, 0, 10, 26, true);
  IFormControl* b = form.AddRadioButton(first, 1, 10, 42, false);
  IFormControl* c = form.AddRadioButton(second, 0, 10, 26, true);
  IFormControl* d = form.AddRadioButton(second, 2, 10, 42, false);
  form.AddQuestionLabel(first, "Answer B", 30, 42, b);
  IFormControl* box = form.AddCheckBox(second, 10, 60, false);
  form.AddQuestionLabel(second, "Box", 30, 60, box);
  form.AddQuestionLabel(second, "Nothing linked", 30, 80, nullptr);

  // A radio button checked when made unchecks the earlier one of its panel only.
  IFormControl* e = form.AddRadioButton(first, 2, 10, 58, true);
  // Made checked, e unchecks a; b was never checked, and c in the second panel keeps its check.
  EXPECT_FALSE(a->Checked());
  EXPECT_FALSE(b->Checked());
  EXPECT_TRUE(e->Checked());
  EXPECT_TRUE(c->Checked());

  // A click on an answer's label selects it.
  Click(dynamic_cast<QWidget*>(first->Controls(2)));
  // Controls(2) of the first panel is the label linked to b, so the click checks b and takes the
  // check from e.
  EXPECT_TRUE(b->Checked());
  EXPECT_FALSE(e->Checked());
  EXPECT_TRUE(c->Checked()) << "the other panel's group changed";

  // A direct click on d moves the second panel's check from c and leaves the first panel's b
  // alone.
  dynamic_cast<QRadioButton*>(d)->click();
  EXPECT_TRUE(d->Checked());
  EXPECT_FALSE(c->Checked());
  EXPECT_TRUE(b->Checked());

  // A label linked to a check box toggles it; one without a link does nothing.
  Click(dynamic_cast<QWidget*>(second->Controls(3)));
  // Controls(3) of the second panel is "Box", linked to the check box, so two clicks toggle it on
  // and off; Controls(4) is the unlinked label, whose click changes neither the box nor the radio
  // buttons.
  EXPECT_TRUE(box->Checked());
  Click(dynamic_cast<QWidget*>(second->Controls(3)));
  EXPECT_FALSE(box->Checked());
  Click(dynamic_cast<QWidget*>(second->Controls(4)));
  EXPECT_FALSE(box->Checked());
  EXPECT_TRUE(d->Checked());
}

// One screen height: the rows of the table whose screen it is run in this process; the other
// heights run in a child process of this binary each.
TEST_F(ScreenFormTest, FitFormHeightFollowsThePanelsWithinTheScreen) {
  struct Row {
    int screen;
    std::string name;
    std::vector<int> panels;
    int height;
    int top;
  };
  // Worked for 768: no questions keep the 375 minimum at (768 - 375) / 2 = 196; two panels give
  // 131 + 300 = 431 at 168; five want 881, more than 768 - 100 = 668, so the form stops there at
  // (768 - 668) / 2 = 50. On 300 the 375 minimum stays and the top is (300 - 375) / 2 = -37.
  const Row rows[] = {
      {768, "no questions", {}, 375, 196},
      {768, "two panels", {150, 150}, 131 + 300, 168},
      {768, "more than the screen", {150, 150, 150, 150, 150}, 668, 50},
      {600, "no questions", {}, 375, 112},
      {600, "two panels", {150, 150}, 431, 84},
      {600, "more than the screen", {150, 150, 150, 150, 150}, 500, 50},
      // The minimum wins over the screen's bound; the top truncates toward zero.
      {300, "no questions", {}, 375, -37},
      {300, "two panels", {150, 150}, 375, -37},
  };
  // Only the rows for the primary screen's height run here; the other heights come from the child
  // processes of the next case.
  const int screen = QGuiApplication::primaryScreen()->geometry().height();
  int ran = 0;
  for (const Row& row : rows) {
    if (row.screen != screen) continue;
    SCOPED_TRACE(std::to_string(row.screen) + ": " + row.name);
    ++ran;
    TExecScreenForm form;
    for (int height : row.panels) {
      TFormPanel* panel = form.AddQuestionPanel();
      // Panels are resized directly, so their heights are exactly the row's, without any controls.
      panel->resize(panel->width(), height);
    }
    form.FitFormHeight();
    EXPECT_EQ(form.size(), QSize(524, row.height));
    // x is centred on a 1024-pixel-wide screen: (1024 - 524) / 2 = 250.
    EXPECT_EQ(form.pos(), QPoint((1024 - 524) / 2, row.top));
    // The question area gets everything but the 131 pixels of title and control panels.
    EXPECT_EQ(form.QuestionsField->height(), row.height - 131);
    const bool scrolls = form.QuestionsField->widget()->height() > form.QuestionsField->height();
    // Scrolling is expected exactly when the height was bound below what the panels want, for
    // example 668 against 881 for five panels on 768.
    EXPECT_EQ(scrolls, row.height < 131 + 150 * static_cast<int>(row.panels.size()));
    if (scrolls) {
      form.show();
      QCoreApplication::processEvents();
      EXPECT_TRUE(form.QuestionsField->verticalScrollBar()->isVisible());
      // The viewport is as wide as the panels, so the panels were narrowed by exactly the scroll
      // bar.
      EXPECT_EQ(form.QuestionsField->viewport()->width(), form.QuestionPanel(0)->width());
      form.hide();
    }
  }
  // Fails on a screen height with no rows, so a run that tested nothing does not pass.
  EXPECT_GT(ran, 0) << "no rows for a screen " << screen << " pixels high";
}

TEST_F(ScreenFormTest, FitFormHeightOnScreensOf600And300Pixels) {
  // Each height gets its own child process of this binary, started through /proc/self/exe, on the
  // offscreen platform with the height in its environment and filtered to the case above.
  for (const char* height : {"600", "300"}) {
    SCOPED_TRACE(height);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("QUORVANE_TEST_SCREEN_HEIGHT", height);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("/proc/self/exe",
                {"--gtest_filter=ScreenFormTest.FitFormHeightFollowsThePanelsWithinTheScreen"});
    // The child gets 60000 ms to finish.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Looking for "1 test" in the summary also fails when the filter matched nothing.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
  }
}

TEST_F(ScreenFormTest, ButtonsRunTheBoundHandlersAndEndTheShowingWithTheirResult) {
  struct Row {
    std::string name;
    // What the robot does to the form.
    std::function<void(TExecScreenForm&)> act;
    int result;
  };
  // Each row ends the showing in one way; Load is bound to mrOk and Save to mrNone, and no row
  // presses Save.
  const Row rows[] = {
      {"Next", [](TExecScreenForm& f) { f.NextBtn->click(); }, mrYes},
      {"Back", [](TExecScreenForm& f) { f.BackBtn->click(); }, mrNo},
      {"Close", [](TExecScreenForm& f) { f.CloseBtn->click(); }, mrCancel},
      {"Load", [](TExecScreenForm& f) { f.LoadBtn->click(); }, mrOk},
      {"Enter clicks Next", [](TExecScreenForm& f) { Key(&f, Qt::Key_Return); }, mrYes},
      {"Escape clicks Close", [](TExecScreenForm& f) { Key(&f, Qt::Key_Escape); }, mrCancel},
      {"the close box", [](TExecScreenForm& f) { f.close(); }, mrCancel},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    std::vector<std::string> clicked;
    // bind makes a handler that records its name and sets the form's modal result; the form and
    // the list are captured by reference, the name and result by value.
    auto bind = [&](const char* name, int result) {
      return [&form, &clicked, name, result] {
        clicked.push_back(name);
        form.SetModalResult(result);
      };
    };
    form.SetNextBtnClick(bind("Next", mrYes));
    form.SetBackBtnClick(bind("Back", mrNo));
    form.SetCloseBtnClick(bind("Close", mrCancel));
    form.SetLoadBtnClick(bind("Load", mrOk));
    form.SetSaveBtnClick(bind("Save", mrNone));
    // The step acts only once the form itself is the modal window, and returns true; Done() then
    // shows it ran.
    ModalRobot robot({[&](QWidget* modal) {
      if (modal != &form) return false;
      row.act(form);
      return true;
    }});
    EXPECT_EQ(form.ShowModal(), row.result);
    EXPECT_EQ(form.ModalResult(), row.result);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(robot.Done());
    // No row may set off more than one bound handler.
    EXPECT_LE(clicked.size(), 1u);
  }
}

TEST_F(ScreenFormTest, WithoutHandlersOnlyTheCloseBoxEndsTheShowing) {
  TExecScreenForm form;
  // Without bound handlers Next, Save and Escape leave the result at mrNone, so the second step
  // still finds the form shown; closing it then gives mrCancel.
  bool stillOpen = false;
  ModalRobot robot({[&](QWidget* modal) {
                      if (modal != &form) return false;
                      form.NextBtn->click();
                      form.SaveBtn->click();
                      Key(&form, Qt::Key_Escape);
                      return true;
                    },
                    [&](QWidget* modal) {
                      stillOpen = modal == &form && form.isVisible();
                      form.close();
                      return true;
                    }});
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_TRUE(stillOpen);
}

TEST_F(ScreenFormTest, AHandlerThatRaisesIsShownAndTheScreenStaysOpen) {
  RecordingErrorWindow errors;
  TExecScreenForm form;
  int attempts = 0;
  form.SetNextBtnClick([&] {
    // Only the first click throws; the error goes to the recording window, and the form stays open
    // at mrNone until the second click sets mrYes.
    if (++attempts == 1) throw Exception("Invalid number (Width).");
    form.SetModalResult(mrYes);
  });
  bool openAfterError = false;
  ModalRobot robot({[&](QWidget* modal) {
                      if (modal != &form) return false;
                      form.NextBtn->click();
                      return true;
                    },
                    [&](QWidget* modal) {
                      openAfterError = modal == &form && form.ModalResult() == mrNone;
                      form.NextBtn->click();
                      return true;
                    }});
  EXPECT_EQ(form.ShowModal(), mrYes);
  EXPECT_TRUE(openAfterError);
  EXPECT_EQ(errors.Shown, std::vector<std::string>{"Invalid number (Width)."});
}

TEST_F(ScreenFormTest, AFailedSaveNamesItsFileWholeInTheErrorWindow) {
  RecordingErrorWindow errors;
  TExecScreenForm form;
  const std::string path = "/home/user/\xe6\x96\x87\xe6\xa1\xa3/run.qvs";  // ~/文档
  // The save handler throws with a path holding non-ASCII UTF-8 bytes, which the error window must
  // receive unchanged.
  form.SetSaveBtnClick([&] { throw ESaveError(path, "Permission denied"); });
  form.SaveBtn->click();
  ASSERT_EQ(errors.FilePaths.size(), 1u);
  EXPECT_EQ(errors.FilePaths[0], path);
}

TEST_F(ScreenFormTest, AHandlerMayBindAnotherHandlerWhileItRuns) {
  TExecScreenForm form;
  int second = 0;
  // The outer handler replaces itself while it runs; the first click runs only it, the second only
  // the new one, so the count is 1.
  form.SetNextBtnClick([&] { form.SetNextBtnClick([&] { ++second; }); });
  form.NextBtn->click();
  form.NextBtn->click();
  EXPECT_EQ(second, 1);
}

TEST_F(ScreenFormTest, APressOnADescriptionLinkShowsTheResourceBelowTheDescription) {
  TExecScreenForm form;
  std::vector<std::pair<QPoint, std::string>> shown;
  // ShowResourceAt is replaced by a recorder of the point and the link's id.
  form.ShowResourceAt = [&](const QPoint& at, const std::string& id) {
    shown.emplace_back(at, id);
  };
  TFormPanel* panel = form.AddQuestionPanel();
  form.AddDescription(panel, "See <first>one</> or <second>two</>", 30, 40);
  auto* view = dynamic_cast<TFormDescription*>(panel->Controls(0));
  ASSERT_NE(view, nullptr);
  form.SetScreenDesc("Screen <intro>text</>");
  form.AdjustScreenDescHeight();
  form.show();
  QCoreApplication::processEvents();

  auto press = [](THyperLinkView* target, int documentPos) {
    // The click goes to the viewport, the widget the view draws its text in, at the point of the
    // given character.
    SendClick(target->viewport(), CharacterPoint(*target, documentPos));
  };

  // Positions count characters of "See one or two" without the tags: 12 lies in "two", 5 in "one"
  // and 1 in "See"; in "Screen text", 8 lies in "text".
  press(view, 12);  // "two"
  press(view, 5);   // "one"
  press(view, 1);   // no link
  press(form.ScreenDesc, 8);
  // The resource goes to the bottom-left corner of the pressed description, in screen coordinates.
  const QPoint below = view->mapToGlobal(QPoint(0, view->height()));
  const QPoint belowTitle = form.ScreenDesc->mapToGlobal(QPoint(0, form.ScreenDesc->height()));
  // Three records, in press order: the press at position 1 hits no link and shows nothing.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], std::make_pair(below, std::string("second")));
  EXPECT_EQ(shown[1], std::make_pair(below, std::string("first")));
  EXPECT_EQ(shown[2], std::make_pair(belowTitle, std::string("intro")));
  form.hide();
}

TEST_F(ScreenFormTest, FileDialogsOfferSavesAndDoNotAskBeforeOverwriting) {
  ScratchFolder folder;
  const std::string existing = folder.WriteFile("run.qvs", "old");
  TExecScreenForm form;
  struct Row {
    std::string name;
    bool save;
    std::string typed;  // empty: cancel
    std::string chosen;
  };
  const Row rows[] = {
      {"save adds the suffix", true, "first", folder.File("first.qvs")},
      {"save over an existing file", true, "run.qvs", existing},
      {"save cancelled", true, "", ""},
      {"open a missing file", false, "missing.qvs", folder.File("missing.qvs")},
      {"open cancelled", false, "", ""},
  };
  // Neither dialog is built before it is first used.
  EXPECT_TRUE(form.findChildren<QFileDialog*>().isEmpty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string title;
    QStringList filters;
    ModalRobot robot({[&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      // Any other modal window, or the other dialog, makes the step wait.
      if (!dialog || dialog != (row.save ? form.SaveDlg : form.OpenDlg)) return false;
      title = dialog->windowTitle().toStdString();
      filters = dialog->nameFilters();
      if (row.typed.empty()) {
        dialog->reject();
      } else {
        // The scratch folder is made current so that a typed bare name resolves inside it.
        dialog->setDirectory(QString::fromStdString(folder.Path().string()));
        // Typed into the file name field, which has the focus.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        // Until the file name field is found the step returns false and waits.
        if (!name) return false;
        name->setText(QString::fromStdString(row.typed));
        // As the user's Enter in the file name field does.
        QMetaObject::invokeMethod(dialog, "accept");
      }
      return true;
    }});
    std::string chosen;
    const bool accepted =
        row.save ? form.ExecuteSaveDialog(chosen) : form.ExecuteOpenDialog(chosen);
    // Only a typed name accepts the dialog; an empty one rejects it.
    EXPECT_EQ(accepted, !row.typed.empty());
    if (accepted) {
      EXPECT_EQ(chosen, row.chosen);
    }
    EXPECT_EQ(title, row.save ? "Save..." : "Open...");
    // Both dialogs offer the saves' pattern first and then all files.
    EXPECT_EQ(filters, QStringList({"Quorvane Saves (*.qvs)", "All Files (*.*)"}));
  }
  // Each built once, and kept.
  EXPECT_EQ(form.findChildren<QFileDialog*>().size(), 2);
  EXPECT_EQ(form.SaveDialog(), form.SaveDlg);
  EXPECT_EQ(form.SaveDlg->defaultSuffix(), "qvs");
  // That option is why "save over an existing file" is accepted without a confirmation box.
  EXPECT_TRUE(form.SaveDlg->testOption(QFileDialog::DontConfirmOverwrite));
  // AnyFile lets the Open dialog accept the missing file of the fourth row.
  EXPECT_EQ(form.OpenDlg->fileMode(), QFileDialog::AnyFile);
  EXPECT_EQ(ReadWholeFile(existing), "old") << "the dialog itself writes nothing";
}

TEST_F(ScreenFormTest, TheCompletionListClosesWithItsFileDialogAndTheNextClickActs) {
  ScratchFolder folder;
  folder.WriteFile("cabinet.qvs", "state");
  struct Row {
    std::string name;
    bool save;
    std::string typed;
    std::string chosen;
  };
  // Typing "cab" and pressing Return on the list still gives cab.qvs, not the completed name.
  const Row rows[] = {
      {"open the beginning of a name", false, "cab", "cab.qvs"},
      {"open a whole name", false, "cabinet.qvs", "cabinet.qvs"},
      {"save over a whole name", true, "cabinet.qvs", "cabinet.qvs"},
  };
  TExecScreenForm form;
  int nextClicks = 0;
  form.SetNextBtnClick([&] { ++nextClicks; });
  form.show();
  // The form must be exposed, since the click on Next below goes through its window handle.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QFileDialog* dialog = row.save ? form.SaveDialog() : form.OpenDialog();
    dialog->setDirectory(QString::fromStdString(folder.Path().string()));
    // What the robot last found while it waited, for a case that fails.
    std::string seen;
    ModalRobot robot({
        // Typed key by key, as the user types, so that the field offers its completions of
        // the folder's names once the dialog has read them.
        [&](QWidget* modal) {
          auto* field = modal == dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
          const QStringList listed = ListedFiles(*dialog);
          seen = "listed: " + listed.join(' ').toStdString();
          // Until both the field and cabinet.qvs are there, the step records what it saw and
          // waits.
          if (!field || !listed.contains("cabinet.qvs")) return false;
          field->selectAll();
          QTest::keyClicks(field, QString::fromStdString(row.typed));
          return true;
        },
        // Return while the completion list is shown.
        [&](QWidget*) {
          // The completion list shows as the active popup; without one the step records the
          // field's text, focus, completion count and whether the dialog is active, for the
          // failure message, and waits.
          QWidget* list = QApplication::activePopupWidget();
          if (!list) {
            auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
            QCompleter* completer = field ? field->completer() : nullptr;
            seen = "no list; field \"" + (field ? field->text().toStdString() : "") + "\", focus " +
                   std::to_string(field && field->hasFocus()) + ", completions " +
                   std::to_string(completer ? completer->completionCount() : -1) +
                   ", active window " + std::to_string(dialog->isActiveWindow());
            return false;
          }
          // Return goes to the popup itself, as the user's key does while the list is up.
          QTest::keyClick(list, Qt::Key_Return);
          return true;
        },
    });
    std::string chosen;
    // seen is printed on failure to show where the robot stopped.
    ASSERT_TRUE(row.save ? form.ExecuteSaveDialog(chosen) : form.ExecuteOpenDialog(chosen)) << seen;
    EXPECT_TRUE(robot.Done()) << seen;
    EXPECT_EQ(chosen, folder.File(row.chosen));
    // No popup may outlive the dialog it belonged to.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the completion list stayed";
    // One click on Next, delivered to the screen's window as the window system delivers it.
    const int before = nextClicks;
    // The click goes to the window at Next's point (30, 12) mapped into the form, so it must pass
    // through whatever the application does with window-level input.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
                      form.NextBtn->mapTo(&form, QPoint(30, 12)));
    EXPECT_EQ(nextClicks, before + 1) << "the click did not reach Next";
  }
  form.hide();
}

TEST_F(ScreenFormTest, TheOpenDialogStartsWithThePatternOfTheSavesAndReturnOnAPatternFilters) {
  ScratchFolder folder;
  folder.WriteFile("run.qvs", "state");
  folder.WriteFile("notes.txt", "text");
  TExecScreenForm form;
  // The Open dialog is fetched before showing so its folder can be set; the robot then requires
  // ExecuteOpenDialog to show this same dialog.
  QFileDialog* dialog = form.OpenDialog();
  dialog->setDirectory(QString::fromStdString(folder.Path().string()));
  QString shown, selected;
  QLineEdit* field = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(field, nullptr);
  ModalRobot robot({
      [&](QWidget* modal) {
        // The first step waits until only run.qvs is listed, the starting *.qvs pattern hiding
        // notes.txt.
        if (modal != dialog || ListedFiles(*dialog) != QStringList({"run.qvs"})) return false;
        shown = field->text();
        selected = field->selectedText();
        // Another pattern typed over it, and Return.
        field->setText("*.txt");
        // Accepting with a pattern in the field filters the list instead of closing the dialog, as
        // the second step checks.
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
      },
      // Still open, listing what the pattern matches; then a file of the list is opened.
      [&](QWidget* modal) {
        if (modal != dialog || ListedFiles(*dialog) != QStringList({"notes.txt"})) return false;
        EXPECT_EQ(field->text(), "*.txt");
        field->setText("notes.txt");
        QMetaObject::invokeMethod(dialog, "accept");
        return true;
      },
  });
  std::string chosen;
  ASSERT_TRUE(form.ExecuteOpenDialog(chosen));
  EXPECT_TRUE(robot.Done());
  EXPECT_EQ(shown, "*.qvs");
  // The whole starting pattern is selected, so the first key typed replaces it.
  EXPECT_EQ(selected, "*.qvs") << "typing does not replace the starting name";
  EXPECT_EQ(chosen, folder.File("notes.txt"));
}

TEST_F(ScreenFormTest, NoModalWindowCanBeMinimizedOrMaximizedAway) {
  TExecScreenForm screen;
  TExecReportForm preview;
  struct Row {
    std::string name;
    QWidget* window;
    // A resizable window offers Maximize and may keep it; the others offer and keep neither.
    bool resizable;
  };
  const Row rows[] = {
      {"screen", &screen, false},
      {"preview", &preview, true},
      {"Open dialog", screen.OpenDialog(), true},
      {"Save dialog", screen.SaveDialog(), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* window = row.window;
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    // Without it Qt asks the window manager for its default buttons.
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(bool(flags & Qt::WindowMaximizeButtonHint), row.resizable);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // As a window manager that offers the buttons anyway does.
    window->setWindowState(Qt::WindowMinimized);
    // A minimize requested from outside is undone: the window leaves the minimized state and stays
    // visible.
    EXPECT_TRUE(QTest::qWaitFor([window] { return !window->isMinimized(); }));
    EXPECT_TRUE(window->isVisible());
    for (Qt::WindowState sized : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
      window->setWindowState(sized);
      // 50 ms gives the requested state time to apply before it is read.
      QTest::qWait(50);
      // Maximized and full-screen states stick only on the resizable windows; the state is reset
      // after each try.
      EXPECT_EQ(bool(window->windowState() & sized), row.resizable) << sized;
      window->setWindowState(Qt::WindowNoState);
    }
    window->hide();
  }
}

// Notches of the wheel over a widget, as the window system delivers them: spontaneous, so that
// a widget that leaves the event passes it on to its parents.
void WheelOver(QWidget* widget, int notches) {
  // One notch is 120 in angleDelta, positive away from the user, so -1 is a notch down; the point
  // (10, 5) lies inside the widget.
  const QPointF local(10, 5);
  QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // setSpontaneous marks the event as one from the window system.
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  // Not sendEvent, which makes every event it sends one of the program's own.
  qApp->notify(widget, &wheel);
  // Pending events are processed so that any scrolling has happened before the checks.
  QCoreApplication::processEvents();
}

TEST_F(ScreenFormTest, TheWheelChangesADropDownAnswerOnlyWhenTheListHasTheFocus) {
  struct Row {
    std::string name;
    bool focused;
    int notches;
    int index;
    bool scrolled;
  };
  // Without the focus the list passes the wheel on: down scrolls the screen, and up changes
  // nothing since the screen is already at its top; with the focus the index moves from 1.
  const Row rows[] = {
      {"a notch down without the focus scrolls the screen", false, -1, 1, true},
      {"a notch up without the focus keeps Depth 800", false, 1, 1, false},
      {"a notch down with the focus picks the next depth", true, -1, 2, false},
      {"a notch up with the focus picks 600", true, 1, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    TFormPanel* panel = form.AddQuestionPanel();
    form.AddQuestionLabel(panel, "Depth", 10, 10, nullptr);
    IFormControl* depth = form.AddComboBox(panel, 10, 30, 200);
    for (const char* title : {"600", "800", "1000"}) depth->AddItem(title, 0);
    depth->SetItemIndex(1);
    // Two more questions: the screen scrolls.
    form.AddQuestionPanel();
    // Three 150-pixel panels, 450 against 244, give the area something to scroll.
    form.AddQuestionPanel();
    form.show();
    form.activateWindow();
    // The window must be active for setFocus to take.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* list = dynamic_cast<QComboBox*>(depth);
    if (row.focused) {
      list->setFocus();
    } else {
      form.NextBtn->setFocus();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(list->hasFocus(), row.focused);
    WheelOver(list, row.notches);
    EXPECT_EQ(depth->ItemIndex(), row.index);
    // The scroll bar's value tells whether the screen scrolled.
    EXPECT_EQ(form.QuestionsField->verticalScrollBar()->value() > 0, row.scrolled);
    EXPECT_EQ(list->hasFocus(), row.focused) << "the wheel gives no focus";
    form.hide();
  }
}

TEST_F(ScreenFormTest, TabWalksTheAnswersThenTheButtonsAndTheQuestionAreaIsNoTabStop) {
  TExecScreenForm form;
  TFormPanel* first = form.AddQuestionPanel();
  form.AddQuestionLabel(first, "Customer", 10, 10, nullptr);
  form.AddDescription(first, "As on the <offer>offer</>.", 10, 26);
  auto* customer = dynamic_cast<QWidget*>(form.AddEdit(first, 10, 44, 200, ""));
  TFormPanel* second = form.AddQuestionPanel();
  auto* floor = dynamic_cast<QWidget*>(form.AddRadioButton(second, 0, 10, 10, true));
  form.AddQuestionLabel(second, "Floor", 30, 10, dynamic_cast<IFormControl*>(floor));
  auto* depth = dynamic_cast<QWidget*>(form.AddComboBox(second, 10, 40, 200));
  auto* doors = dynamic_cast<QWidget*>(form.AddCheckBox(second, 10, 70, false));
  // The area itself takes no focus, so Tab goes from the last answer straight to the buttons.
  EXPECT_EQ(form.QuestionsField->focusPolicy(), Qt::NoFocus);

  // The first entry is where the focus starts; seven Tabs then add seven more, the last back at
  // the customer field after Close.
  std::vector<QWidget*> walked;
  ModalRobot robot({[&](QWidget* modal) {
    if (modal != &form || !QApplication::focusWidget()) return false;
    walked.push_back(QApplication::focusWidget());
    for (int i = 0; i < 7; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      walked.push_back(QApplication::focusWidget());
    }
    form.close();
    return true;
  }});
  form.ShowModal();
  EXPECT_TRUE(robot.Done());
  // Labels and the description are no tab stops: the answers follow in creation order, then Back,
  // Next and Close, and round again.
  const std::vector<QWidget*> expected = {customer,     floor,        depth,         doors,
                                          form.BackBtn, form.NextBtn, form.CloseBtn, customer};
  EXPECT_EQ(walked, expected);
}

TEST_F(ScreenFormTest, AnOptionGroupIsOneTabStopAtItsChoiceAndTheArrowKeysChoose) {
  // Keys pressed in turn; kClickLabel3 clicks the text of the third answer instead.
  constexpr int kClickLabel3 = -1;
  // Where the focus ends: an answer's index, or one of these.
  constexpr int kEdit = -1, kClose = -2;
  // kClickLabel3 and kEdit are both -1 but never meet: one is read only among keys, the other only
  // as focused.
  struct Row {
    std::string name;
    int chosen;  // -1: none
    std::vector<int> keys;
    int focused;
    int checked;
  };
  const Row rows[] = {
      {"the screen opens on the chosen answer", 1, {}, 1, 1},
      {"Down chooses the next answer", 1, {Qt::Key_Down}, 2, 2},
      {"Up and Left choose the answers before", 2, {Qt::Key_Up, Qt::Key_Left}, 0, 0},
      {"the arrows stop at the ends", 2, {Qt::Key_Down, Qt::Key_Right}, 2, 2},
      {"no answer chosen: the first has the focus", -1, {}, 0, -1},
      {"no answer chosen: Down chooses the second", -1, {Qt::Key_Down}, 1, 1},
      {"Tab leaves the group from its choice", 1, {Qt::Key_Tab}, kEdit, 1},
      {"Shift+Tab comes back to the choice", 0, {Qt::Key_Tab, Qt::Key_Backtab}, 0, 0},
      {"Shift+Tab leaves the group backwards", 2, {Qt::Key_Backtab}, kClose, 2},
      {"the Tab stop follows a choice made with the mouse",
       0,
       {kClickLabel3, Qt::Key_Tab, Qt::Key_Backtab},
       2,
       2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    // A group of three answers, then a typed answer.
    TFormPanel* sizes = form.AddQuestionPanel();
    std::vector<QRadioButton*> answers;
    std::vector<QWidget*> labels;
    for (int i = 0; i < 3; ++i) {
      answers.push_back(dynamic_cast<QRadioButton*>(
          form.AddRadioButton(sizes, i, 10, 10 + 16 * i, i == row.chosen)));
      form.AddQuestionLabel(sizes, "Answer " + std::to_string(i), 30, 10 + 16 * i,
                            dynamic_cast<IFormControl*>(answers.back()));
      // The label just added is the panel's last control.
      labels.push_back(dynamic_cast<QWidget*>(sizes->Controls(sizes->ControlCount() - 1)));
    }
    // The edit sits in a second panel of its own, the next tab stop after the group.
    auto* edit = dynamic_cast<QWidget*>(form.AddEdit(form.AddQuestionPanel(), 10, 10, 200, ""));
    QWidget* focused = nullptr;
    ModalRobot robot({[&](QWidget* modal) {
      if (modal != &form || !QApplication::focusWidget()) return false;
      for (const int key : row.keys) {
        if (key == kClickLabel3) {
          // The third answer's label is clicked instead of its button, which selects answer 2
          // through the link.
          Click(labels[2]);
        } else if (key == Qt::Key_Backtab) {
          // Backtab is sent as Shift+Tab.
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        } else {
          QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key));
        }
      }
      focused = QApplication::focusWidget();
      form.close();
      return true;
    }});
    form.ShowModal();
    EXPECT_TRUE(robot.Done());
    // kEdit and kClose pick the edit and the Close button; any other value is an answer's index.
    QWidget* expected = row.focused == kEdit    ? edit
                        : row.focused == kClose ? static_cast<QWidget*>(form.CloseBtn)
                                                : answers[static_cast<std::size_t>(row.focused)];
    EXPECT_EQ(focused, expected);
    for (int i = 0; i < 3; ++i) {
      // Exactly the expected answer is checked, or none when checked is -1.
      EXPECT_EQ(answers[static_cast<std::size_t>(i)]->isChecked(), i == row.checked) << i;
    }
  }
}

TEST_F(ScreenFormTest, ALetteredDateKeepsItsGapFromTheCaptionAsANumericOneDoes) {
  // "Дата актуализации:" with the short dates of three locales: the numeric one the title
  // panels were laid out for, the C locale's, and one wider than its box.
  const std::string caption = "\xC4\xE0\xF2\xE0 \xE0\xEA\xF2\xF3\xE0\xEB\xE8\xE7\xE0\xF6\xE8\xE8:";
  struct Date {
    std::string text;
    bool asDesigned;  // both labels keep their designed boxes
  };
  const Date dates[] = {
      {"10.12.2026", true},
      {"10 Dec 2026", false},
      {"10 December 2026", false},
  };
  for (const Date& date : dates) {
    SCOPED_TRACE(date.text);
    TExecScreenForm screen;
    TExecReportForm report;
    struct Row {
      std::string name;
      QLabel* caption;
      QLabel* date;
    };
    // Both forms get the same caption and date and are held to the same layout here.
    screen.SetActualTitleLbl(caption);
    screen.SetActualLbl(date.text);
    report.SetActualTitleLbl(caption);
    report.SetActualLbl(date.text);
    const Row rows[] = {{"screen", screen.ActualTitleLbl, screen.ActualLbl},
                        {"report", report.ActualTitleLbl, report.ActualLbl}};
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      const int captionWidth =
          QFontMetrics(row.caption->font()).horizontalAdvance(row.caption->text());
      const int dateWidth = QFontMetrics(row.date->font()).horizontalAdvance(row.date->text());
      EXPECT_LE(captionWidth, row.caption->contentsRect().width());
      EXPECT_LE(dateWidth, row.date->contentsRect().width());
      // Both right-aligned: the caption's text ends a gap before the date's text begins, and
      // the date still ends at the panel's right margin.
      const int captionEnd = row.caption->geometry().right() + 1;
      // The date is right-aligned, so its text starts at its box's right edge plus 1 minus the
      // text's width.
      const int dateStart = row.date->geometry().right() + 1 - dateWidth;
      // Worked for the designed boxes: the caption ends at 289 + 164 = 453 and the date's box at
      // 448 + 68 - 1 = 515, so the date's text must start at least kCaptionValueGap past 453.
      EXPECT_GE(dateStart - captionEnd, kCaptionValueGap);
      EXPECT_EQ(row.date->geometry().right(), 515);
      // Only the numeric date keeps both designed boxes; the other two may move the labels as long
      // as the checks above hold.
      if (date.asDesigned) {
        EXPECT_EQ(row.caption->geometry(), QRect(289, 8, 164, 13));
        EXPECT_EQ(row.date->geometry(), QRect(448, 8, 68, 13));
      }
    }
  }
}

// Runs in the child process of the case below, on a platform that draws window frames.
TEST_F(ScreenFormInChild, UnderAWindowFrameTheOuterHeightIsBoundByTheScreenAndCentred) {
  // Without the variable set by the case below, this case skips.
  if (!std::getenv("QUORVANE_TEST_WINDOW_FRAMES")) GTEST_SKIP() << "runs in a child process";
  struct Row {
    std::string name;
    int panels;
    int outerHeight;  // 0: the design height plus the frame
  };
  const Row rows[] = {
      {"no questions", 0, 0},
      {"more than the screen", 5, 768 - 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TExecScreenForm form;
    for (int i = 0; i < row.panels; ++i) form.AddQuestionPanel();
    form.FitFormHeight();
    form.show();
    QCoreApplication::processEvents();
    const QRect outer = form.frameGeometry();
    // The frame height is the outer height less the client height; zero means the platform drew
    // none.
    const int frame = outer.height() - form.height();
    ASSERT_GT(frame, 0) << "the platform draws no frame";
    EXPECT_EQ(outer.height(), row.outerHeight ? row.outerHeight : 375 + frame);
    // The outer window, frame included, is centred: with a frame f and no questions its top is
    // (768 - 375 - f) / 2.
    EXPECT_EQ(outer.top(), (768 - outer.height()) / 2);
    // FrameHeight holds the frame measured once the window was shown.
    EXPECT_EQ(form.FrameHeight, frame);
    // The next screen is fitted with the frame known from the start.
    form.hide();
    // Hidden and fitted again, the form already allows for that frame, so its client height plus
    // the frame equals the outer height shown before.
    form.FitFormHeight();
    EXPECT_EQ(form.height() + frame, outer.height());
  }
}

TEST_F(ScreenFormTest, UnderAWindowFrame) {
  // Runs the child-only case in a child process, filtered by its name and with the variable that
  // lets it run.
  RunCaseInChildProcess(
      "ScreenFormInChild.UnderAWindowFrameTheOuterHeightIsBoundByTheScreenAndCentred",
      {{"QUORVANE_TEST_WINDOW_FRAMES", "1"}});
}

}  // namespace
