/*
 * Builds the modal screen form: a white title panel with a title, a hypertext description and a
 * date; a scrolling area of question panels; and a control panel with Back, Next, Close, Load and
 * Save buttons. Callers fill it through the Add methods, which put labels, check boxes, edits,
 * option buttons, combo boxes and descriptions on a TFormPanel and return them as IFormControl or
 * as a height. Callers then size panels with FitPanelHeight and the form with FitFormHeight.
 * RestackQuestionPanels stacks the question panels top to bottom; panels call it back from their
 * resize events, and guard flags keep layout and restacking from re-entering. Button clicks run
 * the handler bound last, and ShowModal returns what SetModalResult recorded.
 */
#include "app/runscreen.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <exception>

#include "app/data.h"
#include "model/core.h"
#include "platform/cp1251_qt.h"
#include "platform/errors.h"
#include "platform/errorwindow.h"
#include "platform/filedialogs_qt.h"
#include "platform/fonts_qt.h"
#include "platform/windows_qt.h"

namespace {

// The client size is fixed; only FitFormHeight changes the height. The title, control and default
// question panel heights below are parts of that height.
constexpr int kClientWidth = 524;
constexpr int kClientHeight = 375;
constexpr int kTitlePanelHeight = 79;
constexpr int kControlPanelHeight = 52;
constexpr int kQuestionPanelHeight = 150;
// Heights of the single-line controls, as the platform's defaults for the form's font.
constexpr int kEditHeight = 21;
constexpr int kCheckHeight = 17;
constexpr int kCheckBoxWidth = 18;
constexpr int kRadioButtonWidth = 20;
// A typed text is stored as a string constant: quotes and backslashes doubled by escapes
// plus the two quotes must still fit a stream string of 65535 bytes.
constexpr int kMaxEditLength = (0xFFFF - 2) / 2;

// The designed boxes of the actualisation date and its caption on the title panel.
const QRect kActualLblBox(448, 8, 68, 13);
const QRect kActualTitleLblBox(289, 8, 164, 13);

const QColor kButtonFace(0xF0, 0xF0, 0xF0);
const QColor kGray(0x80, 0x80, 0x80);

// "Tahoma" of 8 points (height -11), with its 13-pixel lines.
QFont FormFont() {
  return DesignFont(TDesignFace::Tahoma, 11);
}

int FormLineHeight() {
  return DesignLineHeight(TDesignFace::Tahoma, 11);
}

// A child widget paints its Window colour only when autoFillBackground is on.
void SetBackground(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Both roles are set because labels draw with WindowText, while edits and text views draw with
// Text.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

// A caption with doubled ampersands as the label shows it: "&&" is one "&"; a single "&"
// would mark an accelerator, which these labels do not show.
QString ShownCaption(const std::string& caption) {
  std::string shown;
  shown.reserve(caption.size());
  // A single "&" is dropped and "&&" becomes one "&"; for example, "A&&B &Go" shows as "A&B Go". A
  // trailing "&" is dropped as well.
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != '&') {
      shown += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
      shown += '&';
      ++i;
    }
  }
  return Cp1251ToQString(shown);
}

// The picture beside the buttons: the product's name over a blue band.
QPixmap ProductPicture() {
  // Drawn at the 111 by 35 pixel size of Image1.
  QPixmap picture(111, 35);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, 111, 0);
  band.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
  band.setColorAt(1, QColor(0x5b, 0x9b, 0xd5));
  painter.setBrush(band);
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(0.5, 4.5, 110, 26), 4, 4);
  QFont font("DejaVu Sans");
  font.setPixelSize(15);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 4, 111, 27), Qt::AlignCenter, "Quorvane");
  return picture;
}

// Load: an opening folder.
QPixmap LoadGlyph() {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setPen(QColor(0x80, 0x60, 0x00));
  painter.setBrush(QColor(0xF0, 0xC8, 0x40));
  painter.drawRect(1, 4, 12, 9);
  painter.drawRect(1, 3, 5, 1);
  QPainterPath flap;
  flap.moveTo(3, 7);
  flap.lineTo(15, 7);
  flap.lineTo(13, 13);
  flap.lineTo(1, 13);
  flap.closeSubpath();
  painter.setBrush(QColor(0xF8, 0xE0, 0x80));
  painter.drawPath(flap);
  return glyph;
}

// Save: a diskette.
QPixmap SaveGlyph() {
  QPixmap glyph(16, 16);
  glyph.fill(Qt::transparent);
  QPainter painter(&glyph);
  painter.setPen(QColor(0x10, 0x20, 0x50));
  painter.setBrush(QColor(0x30, 0x50, 0xA0));
  painter.drawRect(1, 1, 13, 13);
  painter.setBrush(Qt::white);
  painter.drawRect(4, 2, 7, 5);
  painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
  painter.drawRect(4, 9, 7, 5);
  return glyph;
}

// A wheel over an input control without the focus is not the control's: the event goes on to
// the question area, which scrolls, so that scrolling a long screen changes no answer.
class TWheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  // Returning true keeps the event from the control, and the ignored state lets Qt pass it on to
  // the parents, where the scroll area takes it.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Wheel) {
      auto* control = qobject_cast<QWidget*>(watched);
      if (control && !control->hasFocus()) {
        event->ignore();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

class TFormRadioButton;

// The answers of an option question are one group on their panel, as in any desktop dialog:
// Tab stops only at the chosen answer (at the first while none is chosen), and an arrow key
// chooses the answer before (Up, Left) or after (Down, Right) the focused one and moves the
// focus with it.
class TOptionGroupKeys : public QObject {
 public:
  using QObject::QObject;

  // The group's answers, in the order they were made.
  static QList<TFormRadioButton*> Group(const QWidget* panel) {
    return panel->findChildren<TFormRadioButton*>(Qt::FindDirectChildrenOnly);
  }
  static void SetTabStop(const QWidget* panel);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The wrappers below expose Qt controls through IFormControl, so callers can read their state
// without Qt types.
class TFormCheckBox : public QCheckBox, public IFormControl {
 public:
  explicit TFormCheckBox(QWidget* parent) : QCheckBox(parent) {}
  TFormControlKind Kind() const override { return TFormControlKind::CheckBox; }
  bool Checked() const override { return isChecked(); }
};

class TFormEdit : public QLineEdit, public IFormControl {
 public:
  explicit TFormEdit(QWidget* parent) : QLineEdit(parent) {}
  TFormControlKind Kind() const override { return TFormControlKind::Edit; }
  bool ReadOnly() const override { return isReadOnly(); }
  // The text goes back through QStringToCp1251, the reverse of the conversion that AddEdit used to
  // show it.
  std::string Text() const override { return QStringToCp1251(text()); }
};

class TFormRadioButton : public QRadioButton, public IFormControl {
 public:
  TFormRadioButton(QWidget* parent, int tag) : QRadioButton(parent), FTag(tag) {}
  TFormControlKind Kind() const override { return TFormControlKind::RadioButton; }
  bool Checked() const override { return isChecked(); }
  int Tag() const override { return FTag; }

 private:
  // The caller's number for this answer, fixed when it is created.
  int FTag;
};

// The last checked answer, or else the first answer, gets StrongFocus. The others get only
// ClickFocus, so Tab passes them by while a click still focuses them.
void TOptionGroupKeys::SetTabStop(const QWidget* panel) {
  const QList<TFormRadioButton*> group = Group(panel);
  QRadioButton* stop = nullptr;
  for (TFormRadioButton* answer : group) {
    if (answer->isChecked()) stop = answer;
  }
  if (!stop && !group.isEmpty()) stop = group.front();
  bool focusInGroup = false;
  for (TFormRadioButton* answer : group) {
    focusInGroup = focusInGroup || answer->hasFocus();
    answer->setFocusPolicy(answer == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
  // A choice made with the mouse on the text of an answer takes the group's focus with it.
  if (focusInGroup && stop && !stop->hasFocus()) stop->setFocus(Qt::OtherFocusReason);
}

// Only plain arrow keys are handled, with the keypad modifier allowed; other keys and arrows with
// modifiers go on to the button. From the focused answer, the loop skips disabled or hidden
// answers and clicks the first usable one. That checks it, and through the toggled connection the
// Tab stop moves too.
bool TOptionGroupKeys::eventFilter(QObject* watched, QEvent* event) {
  auto* answer = dynamic_cast<TFormRadioButton*>(watched);
  if (!answer || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  int step = 0;
  if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left) step = -1;
  if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right) step = 1;
  if (step == 0) return false;
  const QList<TFormRadioButton*> group = Group(answer->parentWidget());
  for (qsizetype i = group.indexOf(answer) + step; i >= 0 && i < group.size(); i += step) {
    TFormRadioButton* next = group[i];
    if (!next->isEnabled() || !next->isVisibleTo(answer->parentWidget())) continue;
    next->click();
    next->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    break;
  }
  // At either end of the group the key does nothing.
  return true;
}

// The items keep the bytes they were added with: a title that Qt cannot show exactly still
// reads back as it was given.
class TFormComboBox : public QComboBox, public IFormControl {
 public:
  explicit TFormComboBox(QWidget* parent) : QComboBox(parent) {}
  TFormControlKind Kind() const override { return TFormControlKind::ComboBox; }
  void AddItem(const std::string& Text, int Data) override {
    Texts.push_back(Text);
    addItem(Cp1251ToQString(Text), Data);
  }
  int ItemCount() const override { return count(); }
  std::string ItemText(int Index) const override {
    // An out-of-range index gives an empty text, ItemData gives -1, and SetItemIndex clears the
    // choice.
    return Inside(Index) ? Texts[static_cast<std::size_t>(Index)] : std::string();
  }
  int ItemData(int Index) const override { return Inside(Index) ? itemData(Index).toInt() : -1; }
  int ItemIndex() const override { return currentIndex(); }
  void SetItemIndex(int Index) override { setCurrentIndex(Inside(Index) ? Index : -1); }

 private:
  bool Inside(int index) const { return index >= 0 && index < count(); }
  // Parallel to the combo's items by index, as long as items are added through AddItem.
  std::vector<std::string> Texts;
};

}  // namespace

// --- Panels and labels ------------------------------------------------------------------------

TFormPanel::TFormPanel(TExecScreenForm* form, QWidget* parent) : QFrame(parent), Form(form) {
  setFrameShape(QFrame::NoFrame);
}

// Returns nullptr for an index outside 0..ControlCount()-1.
IFormControl* TFormPanel::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount()) return nullptr;
  return FControls[static_cast<std::size_t>(Index)];
}

void TFormPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // A change in the title panel's height moves the question area, so the whole form is laid out
  // again. Other panels restack from their own index down.
  if (this == Form->TitlePanel()) {
    if (event->size().height() != event->oldSize().height()) Form->LayOutForm();
  } else if (StackIndex >= 0 && height() != StackedHeight) {
    // Compared with the stacked height rather than the old size: the resize events a hidden
    // form keeps for its panels until it is shown carry no old size, and the panels they
    // report were stacked with the heights they have.
    Form->RestackQuestionPanels(static_cast<std::size_t>(StackIndex));
  }
}

TFormLabel::TFormLabel(QWidget* parent, bool autoSize) : QLabel(parent), AutoSize(autoSize) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
}

// With AutoSize the label is at least LineHeight tall for each line. For example, a 3-line caption
// with LineHeight 13 is at least 39 pixels tall.
void TFormLabel::SetCaption(const std::string& Caption) {
  FCaption = Caption;
  setText(ShownCaption(Caption));
  if (AutoSize) {
    adjustSize();
    const int lines = static_cast<int>(text().count('\n')) + 1;
    if (height() < lines * LineHeight) resize(width(), lines * LineHeight);
  }
}

void TFormLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Fires only on a left release inside the label, as a button click does. The handler is copied
  // first, so it stays alive even if the handler replaces OnClick.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  try {
    if (OnClick) {
      const auto handler = OnClick;
      handler(this);
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

// --- The form ---------------------------------------------------------------------------------

TExecScreenForm::TExecScreenForm(QWidget* parent) : QDialog(parent) {
  // Widgets are made in a fixed order and placed by LayOutForm. FormCreate then reads the laid-out
  // heights, so it must come after that call.
  setObjectName("ExecScreenForm");
  MakeModalWindow(*this, TWindowSizing::Fixed);
  setModal(true);
  setFont(FormFont());
  SetBackground(this, kButtonFace);
  setFixedSize(kClientWidth, kClientHeight);

  ControlPanel = new QFrame(this);
  ControlPanel->setObjectName("ControlPanel");
  ControlPanel->setFrameShape(QFrame::NoFrame);

  FTitlePanel = new TFormPanel(this, this);
  FTitlePanel->setObjectName("TitlePanel");
  SetBackground(FTitlePanel, Qt::white);
  FTitlePanel->resize(kClientWidth, kTitlePanelHeight);

  Bevel1 = new QFrame(ControlPanel);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
  Bevel1->setGeometry(0, 0, kClientWidth, 2);

  ScreenTitle = new TFormLabel(FTitlePanel, false);
  ScreenTitle->setObjectName("ScreenTitle");
  QFont bold = FormFont();
  bold.setBold(true);
  ScreenTitle->setFont(bold);
  ScreenTitle->setGeometry(10, 8, 315, 13);
  FTitlePanel->AppendControl(ScreenTitle);

  ScreenDesc = new TFormDescription(FTitlePanel);
  ScreenDesc->setObjectName("ScreenDesc");
  ScreenDesc->SetBorderStyle(THyperLinkView::bsNone);
  ScreenDesc->setGeometry(9, 25, 504, 44);
  ScreenDesc->SetLinkColor(Qt::blue);
  ScreenDesc->SetLinkUnderline(true);
  // The same line height that the question labels use, so the description's lines match theirs.
  ScreenDesc->SetLineHeight(FormLineHeight());
  {
    QPalette palette = ScreenDesc->palette();
    palette.setColor(QPalette::Base, Qt::white);
    ScreenDesc->setPalette(palette);
  }
  ScreenDesc->OnHyperlinkClicked = [this](THyperText* Sender, const std::string& aLinkId) {
    ScreenDescHyperlinkClicked(Sender, aLinkId);
  };
  FTitlePanel->AppendControl(ScreenDesc);

  ActualLbl = new TFormLabel(FTitlePanel, false);
  ActualLbl->setObjectName("ActualLbl");
  ActualLbl->setGeometry(kActualLblBox);
  ActualLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetTextColour(ActualLbl, Qt::red);
  FTitlePanel->AppendControl(ActualLbl);

  QuestionsField = new QScrollArea(this);
  QuestionsField->setObjectName("QuestionsField");
  QuestionsField->setFrameShape(QFrame::NoFrame);
  // Only the answers on it take the focus.
  QuestionsField->setFocusPolicy(Qt::NoFocus);
  QuestionsField->setWidgetResizable(false);
  QuestionsField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QuestionsField->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The inner widget is not resized with the field; RestackQuestionPanels sets its size to the
  // stacked panels.
  auto* questionArea = new QWidget;
  questionArea->setObjectName("QuestionArea");
  QuestionsField->setWidget(questionArea);
  // The viewport is left unpainted, so the form's button-face colour shows around the panels.
  QuestionsField->viewport()->setAutoFillBackground(false);

  auto makeButton = [this](const char* name, int left) {
    auto* button = new QPushButton(name, ControlPanel);
    button->setObjectName(name);
    button->setGeometry(left, 14, 75, 25);
    return button;
  };
  BackBtn = makeButton("BackBtn", 280);
  NextBtn = makeButton("NextBtn", 356);
  // Next is the default button, so Enter clicks it.
  NextBtn->setDefault(true);
  CloseBtn = makeButton("CloseBtn", 438);

  ActualTitleLbl = new TFormLabel(FTitlePanel, false);
  ActualTitleLbl->setObjectName("ActualTitleLbl");
  ActualTitleLbl->setGeometry(kActualTitleLblBox);
  ActualTitleLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SetTextColour(ActualTitleLbl, kGray);
  FTitlePanel->AppendControl(ActualTitleLbl);

  Image1 = new QLabel(ControlPanel);
  Image1->setObjectName("Image1");
  Image1->setGeometry(8, 10, 111, 35);
  Image1->setScaledContents(true);
  Image1->setPixmap(ProductPicture());

  auto makeSpeedButton = [this](const char* name, int left, const QPixmap& glyph) {
    auto* button = new QToolButton(ControlPanel);
    button->setObjectName(name);
    button->setGeometry(left, 14, 25, 25);
    button->setIcon(QIcon(glyph));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The tool buttons take no focus, which keeps the Tab chain to the answers and the three push
    // buttons.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
  };
  LoadBtn = makeSpeedButton("LoadBtn", 220, LoadGlyph());
  SaveBtn = makeSpeedButton("SaveBtn", 248, SaveGlyph());

  // One filter of each kind serves every combo box and option button that the Add methods make.
  WheelGuard = new TWheelOnlyWithFocus(this);
  OptionKeys = new TOptionGroupKeys(this);

  // Each button runs the handler the engine bound last; a copy, since a handler may bind
  // another one while it runs.
  auto bind = [this](QAbstractButton* button, TNotifyEvent TExecScreenForm::*handler) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] {
      const TNotifyEvent running = this->*handler;
      RunHandler(running);
    });
  };
  bind(BackBtn, &TExecScreenForm::BackBtnClick);
  bind(NextBtn, &TExecScreenForm::NextBtnClick);
  bind(CloseBtn, &TExecScreenForm::CloseBtnClick);
  bind(SaveBtn, &TExecScreenForm::SaveBtnClick);
  bind(LoadBtn, &TExecScreenForm::LoadBtnClick);

  LayOutForm();
  FormCreate(this);
  CentreOnScreen(*this);
}

TExecScreenForm::~TExecScreenForm() {
  FormDestroy(this);
}

TQtFileDialog* TExecScreenForm::OpenDialog() {
  // Made on first use as a child of the form, so later calls return the same dialog and the form's
  // deletion takes it along.
  if (!OpenDlg) {
    OpenDlg = new TQtFileDialog(this, QFileDialog::AcceptOpen, "Open...",
                                {kSavesFilter, kAllFilesFilter}, "qvs", kOpenDialogFileName);
    OpenDlg->setObjectName("OpenDlg");
  }
  return OpenDlg;
}

TQtFileDialog* TExecScreenForm::SaveDialog() {
  if (!SaveDlg) {
    SaveDlg = new TQtFileDialog(this, QFileDialog::AcceptSave, "Save...",
                                {kSavesFilter, kAllFilesFilter}, "qvs");
    SaveDlg->setObjectName("SaveDlg");
    // This dialog does not ask before overwriting an existing file.
    SaveDlg->setOption(QFileDialog::DontConfirmOverwrite);
  }
  return SaveDlg;
}

void TExecScreenForm::FormCreate(QObject*) {
  // MinHeight is the designed client height, the floor that FitFormHeight keeps. ChromeHeight is
  // everything except the question area: 375 - (375 - 79 - 52) = 131.
  MinHeight = height();
  ChromeHeight = height() - QuestionsField->height();
  QuestionPanels.clear();
  // The date label starts with today's date in the system locale's short format.
  SetActualLbl(QStringToCp1251(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void TExecScreenForm::FormDestroy(QObject*) {
  ClearQuestionPanels();
}

void TExecScreenForm::LayOutForm() {
  // Placing the title panel fires its resizeEvent, which calls back here; the flag turns that call
  // away.
  if (LayingOut) return;
  LayingOut = true;
  const int titleHeight = FTitlePanel->height();
  FTitlePanel->setGeometry(0, 0, width(), titleHeight);
  // The control panel sits at the bottom and the question field fills the rest, never with a
  // negative height. The panels restack afterwards because their width depends on the field.
  ControlPanel->setGeometry(0, height() - kControlPanelHeight, width(), kControlPanelHeight);
  QuestionsField->setGeometry(0, titleHeight, width(),
                              std::max(0, height() - titleHeight - kControlPanelHeight));
  LayingOut = false;
  RestackQuestionPanels();
}

// Keeps panels From onward stacked under panel From-1; when the usable width changes, every panel
// is placed again from the top. The width loses the scroll bar's extent once the total is taller
// than the field. For example, panels of 150 and 120 in a 244-pixel field total 270, so they are
// 524 less the bar wide.
void TExecScreenForm::RestackQuestionPanels(std::size_t From) {
  // Placing a panel fires its resizeEvent, which could ask for another restack; the flag turns
  // that away.
  if (Restacking) return;
  Restacking = true;
  From = std::min(From, QuestionPanels.size());
  const int above =
      From == 0 ? 0 : QuestionPanels[From - 1]->y() + QuestionPanels[From - 1]->height();
  int total = above;
  for (std::size_t i = From; i < QuestionPanels.size(); ++i) total += QuestionPanels[i]->height();
  // Worked out rather than read from the scroll area, which lays itself out only once shown.
  int width = QuestionsField->width();
  if (total > QuestionsField->height()) {
    width -= QuestionsField->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr,
                                                  QuestionsField->verticalScrollBar());
  }
  width = std::max(width, 0);
  int top = above;
  if (width != StackWidth) {
    StackWidth = width;
    From = 0;
    top = 0;
  }
  for (std::size_t i = From; i < QuestionPanels.size(); ++i) {
    TFormPanel* panel = QuestionPanels[i];
    const int height = panel->height();
    panel->StackIndex = static_cast<int>(i);
    panel->StackedHeight = height;
    panel->setGeometry(0, top, width, height);
    ++PanelPlacements;
    top += height;
  }
  // The inner widget is as tall as all the panels together, which sets the scroll range.
  QuestionsField->widget()->resize(width, total);
  Restacking = false;
}

void TExecScreenForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOutForm();
  NoteFrame();
}

void TExecScreenForm::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  NoteFrame();
}

void TExecScreenForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  NoteFrame();
}

// The window frame's height is known only once the form is shown, and it may change later. When it
// changes on a form that was fitted, the form is fitted again so that the outer height stays as
// computed.
void TExecScreenForm::NoteFrame() {
  if (!isVisible()) return;
  const int frame = frameGeometry().height() - height();
  if (frame == FrameHeight) return;
  FrameHeight = frame;
  if (HeightFitted) FitFormHeight();
}

// --- Texts and handlers -----------------------------------------------------------------------

void TExecScreenForm::SetActualLbl(const std::string& Caption) {
  ActualLbl->SetCaption(Caption);
  PlaceCaptionAndValue(*ActualTitleLbl, kActualTitleLblBox, *ActualLbl, kActualLblBox);
}

void TExecScreenForm::SetActualTitleLbl(const std::string& Caption) {
  ActualTitleLbl->SetCaption(Caption);
  PlaceCaptionAndValue(*ActualTitleLbl, kActualTitleLblBox, *ActualLbl, kActualLblBox);
}

void TExecScreenForm::SetBackBtnCaption(const std::string& Caption) {
  BackBtn->setText(Cp1251ToQString(Caption));
}

void TExecScreenForm::SetNextBtnCaption(const std::string& Caption) {
  NextBtn->setText(Cp1251ToQString(Caption));
}

void TExecScreenForm::SetCloseBtnCaption(const std::string& Caption) {
  CloseBtn->setText(Cp1251ToQString(Caption));
}

void TExecScreenForm::SetSaveBtnHint(const std::string& Hint) {
  SaveBtn->setToolTip(Cp1251ToQString(Hint));
}

void TExecScreenForm::SetLoadBtnHint(const std::string& Hint) {
  LoadBtn->setToolTip(Cp1251ToQString(Hint));
}

void TExecScreenForm::SetBackBtnClick(TNotifyEvent Handler) {
  BackBtnClick = std::move(Handler);
}

void TExecScreenForm::SetNextBtnClick(TNotifyEvent Handler) {
  NextBtnClick = std::move(Handler);
}

void TExecScreenForm::SetCloseBtnClick(TNotifyEvent Handler) {
  CloseBtnClick = std::move(Handler);
}

void TExecScreenForm::SetSaveBtnClick(TNotifyEvent Handler) {
  SaveBtnClick = std::move(Handler);
}

void TExecScreenForm::SetLoadBtnClick(TNotifyEvent Handler) {
  LoadBtnClick = std::move(Handler);
}

void TExecScreenForm::SetBackBtnEnabled(bool Enabled) {
  BackBtn->setEnabled(Enabled);
}

void TExecScreenForm::SetCaption(const std::string& Caption) {
  // A window caption takes no accelerators: the title as it stands.
  setWindowTitle(Cp1251ToQString(Caption));
}

void TExecScreenForm::SetScreenTitle(const std::string& Caption) {
  ScreenTitle->SetCaption(Caption);
}

void TExecScreenForm::SetScreenDesc(const std::string& HyperText) {
  ScreenDesc->SetHyperText(HyperText);
}

void TExecScreenForm::AdjustScreenDescHeight() {
  ScreenDesc->AdjustHeight();
}

// An empty handler does nothing; any exception is shown in an error window instead of leaving the
// slot.
void TExecScreenForm::RunHandler(const TNotifyEvent& handler) {
  if (!handler) return;
  try {
    handler();
  } catch (const std::exception& e) {
    ShowError(e);
  } catch (...) {
    ShowError("Unknown error");
  }
}

// The resource opens at the screen point just below the view's left edge. A bound ShowResourceAt
// takes precedence over the global data module, and with neither present nothing happens. The
// callback is copied before the call, so rebinding it during the call does no harm.
void TExecScreenForm::ScreenDescHyperlinkClicked(THyperText* Sender, const std::string& aLinkId) {
  auto* view = dynamic_cast<QWidget*>(Sender);
  if (!view) return;
  const QPoint at = view->mapToGlobal(QPoint(0, view->height()));
  if (ShowResourceAt) {
    const auto show = ShowResourceAt;
    show(at, aLinkId);
  } else if (DM) {
    DM->ShowResourceAt(at.x(), at.y(), aLinkId);
  }
}

// A click on a question label toggles its check box or checks its option, as a click on the
// control would; other kinds of linked control are left alone.
void TExecScreenForm::QuestionLabelClick(TFormLabel* Sender) {
  if (!Sender || !Sender->Linked) return;
  if (auto* box = dynamic_cast<QCheckBox*>(Sender->Linked)) {
    box->setChecked(!box->isChecked());
  } else if (auto* radio = dynamic_cast<QRadioButton*>(Sender->Linked)) {
    radio->setChecked(true);
  }
}

// --- Question panels and widget operations ----------------------------------------------------

void TExecScreenForm::ClearQuestionPanels() {
  // Each panel leaves the list before it is deleted. The final restack shrinks the inner area to
  // nothing.
  while (!QuestionPanels.empty()) {
    TFormPanel* panel = QuestionPanels.front();
    QuestionPanels.erase(QuestionPanels.begin());
    delete panel;
  }
  RestackQuestionPanels();
}

// A new panel goes below the others at the default height; only that panel is placed, unless the
// usable width has changed.
TFormPanel* TExecScreenForm::AddQuestionPanel() {
  auto* panel = new TFormPanel(this, QuestionsField->widget());
  panel->setFont(FormFont());
  SetBackground(panel, kButtonFace);
  panel->resize(QuestionsField->width(), kQuestionPanelHeight);
  QuestionPanels.push_back(panel);
  panel->StackIndex = static_cast<int>(QuestionPanels.size() - 1);
  RestackQuestionPanels(QuestionPanels.size() - 1);
  panel->show();
  return panel;
}

TFormPanel* TExecScreenForm::QuestionPanel(int Index) {
  // An index out of range raises the error from RaiseListIndexError instead of returning null.
  if (Index < 0 || Index >= QuestionPanelCount()) RaiseListIndexError(Index);
  return QuestionPanels[static_cast<std::size_t>(Index)];
}

TFormPanel* TExecScreenForm::PanelOf(IFormPanel* Parent) const {
  auto* panel = dynamic_cast<TFormPanel*>(Parent);
  // Every Add method needs a TFormPanel; any other kind of panel throws here.
  if (!panel) throw Exception("The control's panel is not a panel of the screen form.");
  return panel;
}

int TExecScreenForm::AddQuestionLabel(IFormPanel* Parent, const std::string& Caption, int Left,
                                      int Top, IFormControl* Linked) {
  // Returns the label's height so the caller can place the next row below it; a click on the label
  // acts on Linked.
  TFormPanel* panel = PanelOf(Parent);
  auto* label = new TFormLabel(panel, true);
  QFont bold = panel->font();
  bold.setBold(true);
  label->setFont(bold);
  SetTextColour(label, Qt::black);
  label->move(Left, Top);
  label->LineHeight = FormLineHeight();
  label->SetCaption(EscapeAmpersands(Caption));
  label->Linked = Linked;
  label->OnClick = [this](TFormLabel* Sender) { QuestionLabelClick(Sender); };
  label->show();
  panel->AppendControl(label);
  return label->height();
}

IFormControl* TExecScreenForm::AddCheckBox(IFormPanel* Parent, int Left, int Top, bool Checked) {
  TFormPanel* panel = PanelOf(Parent);
  auto* box = new TFormCheckBox(panel);
  box->setGeometry(Left, Top, kCheckBoxWidth, kCheckHeight);
  box->setChecked(Checked);
  box->show();
  panel->AppendControl(box);
  return box;
}

int TExecScreenForm::AddDescription(IFormPanel* Parent, const std::string& HyperText, int Left,
                                    int Top) {
  // The width runs to 20 pixels short of the panel's right edge. The height starts at 0, and
  // AdjustHeight sets it from the text once the width is known. That height is returned.
  TFormPanel* panel = PanelOf(Parent);
  auto* view = new TFormDescription(panel);
  view->SetBorderStyle(THyperLinkView::bsNone);
  view->setFont(panel->font());
  view->SetLineHeight(FormLineHeight());
  QPalette palette = view->palette();
  // The view's base colour is the panel's, so the description reads as plain text on the panel.
  palette.setColor(QPalette::Base, panel->palette().color(QPalette::Window));
  view->setPalette(palette);
  view->setGeometry(Left, Top, std::max(0, panel->width() - Left - 20), 0);
  view->OnHyperlinkClicked = [this](THyperText* Sender, const std::string& aLinkId) {
    ScreenDescHyperlinkClicked(Sender, aLinkId);
  };
  view->SetHyperText(HyperText);
  view->AdjustHeight();
  view->show();
  panel->AppendControl(view);
  return view->height();
}

IFormControl* TExecScreenForm::AddEdit(IFormPanel* Parent, int Left, int Top, int Width,
                                       const std::string& Text) {
  TFormPanel* panel = PanelOf(Parent);
  auto* edit = new TFormEdit(panel);
  edit->setGeometry(Left, Top, Width, kEditHeight);
  const QString text = Cp1251ToQString(Text);
  // A longer stored text is shown whole; it can only be shortened.
  edit->setMaxLength(std::max<int>(kMaxEditLength, static_cast<int>(text.size())));
  edit->setText(text);
  // Shows the start of a text that is longer than the box.
  edit->setCursorPosition(0);
  edit->show();
  panel->AppendControl(edit);
  return edit;
}

IFormControl* TExecScreenForm::AddReadOnlyEdit(IFormPanel* Parent, int Left, int Top, int Width,
                                               const std::string& Text) {
  // AddEdit always makes a TFormEdit, which this cast relies on.
  auto* edit = static_cast<TFormEdit*>(AddEdit(Parent, Left, Top, Width, Text));
  edit->setReadOnly(true);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, PanelOf(Parent)->palette().color(QPalette::Window));
  edit->setPalette(palette);
  return edit;
}

IFormControl* TExecScreenForm::AddRadioButton(IFormPanel* Parent, int Tag, int Left, int Top,
                                              bool Checked) {
  TFormPanel* panel = PanelOf(Parent);
  // On its panel before it is checked: the radio buttons of one panel are one group.
  auto* radio = new TFormRadioButton(panel, Tag);
  radio->setGeometry(Left, Top, kRadioButtonWidth, kCheckHeight);
  radio->setChecked(Checked);
  radio->installEventFilter(OptionKeys);
  // The group's Tab stop follows its choice, however it is made.
  connect(radio, &QAbstractButton::toggled, panel,
          [panel] { TOptionGroupKeys::SetTabStop(panel); });
  // Called now as well, because adding an unchecked answer toggles nothing.
  TOptionGroupKeys::SetTabStop(panel);
  radio->show();
  panel->AppendControl(radio);
  return radio;
}

IFormControl* TExecScreenForm::AddComboBox(IFormPanel* Parent, int Left, int Top, int Width) {
  TFormPanel* panel = PanelOf(Parent);
  auto* combo = new TFormComboBox(panel);
  combo->setEditable(false);
  // The wheel changes the choice only with the focus, and does not give it.
  combo->setFocusPolicy(Qt::StrongFocus);
  combo->installEventFilter(WheelGuard);
  combo->setGeometry(Left, Top, Width, kEditHeight);
  combo->show();
  panel->AppendControl(combo);
  return combo;
}

// The panel's height becomes the lowest child bottom plus 10 pixels, leaving out child windows.
// For example, children ending at 40 and 63 give 73. The form or the stack below is then laid out
// again.
void TExecScreenForm::FitPanelHeight(IFormPanel* Panel) {
  TFormPanel* panel = PanelOf(Panel);
  int bottom = 0;
  for (QObject* child : panel->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    bottom = std::max(bottom, widget->y() + widget->height());
  }
  panel->resize(panel->width(), bottom + 10);
  if (panel == FTitlePanel) {
    LayOutForm();
  } else if (panel->StackIndex >= 0) {
    RestackQuestionPanels(static_cast<std::size_t>(panel->StackIndex));
  }
}

// The outer height is ChromeHeight plus the panels plus the frame, capped at 100 pixels less than
// the screen height and then raised back to at least MinHeight plus the frame. For example, 131,
// 300 and a frame of 30 on a 1080-pixel screen give 461, which is a client height of 431.
// HeightFitted makes NoteFrame refit later.
void TExecScreenForm::FitFormHeight() {
  HeightFitted = true;
  int total = 0;
  for (const TFormPanel* panel : QuestionPanels) total += panel->height();
  // Outer heights: the frame is added to the client heights the form measures.
  int formHeight = ChromeHeight + total + FrameHeight;
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, kClientWidth, kClientHeight);
  if (area.height() - 100 < formHeight) formHeight = area.height() - 100;
  // The minimum wins over the screen's bound.
  if (MinHeight + FrameHeight > formHeight) formHeight = MinHeight + FrameHeight;
  const int top = (area.height() - formHeight) / 2;
  setFixedSize(kClientWidth, formHeight - FrameHeight);
  LayOutForm();
  // Before the form is shown its frame width is unknown, so the client width is used to centre it.
  const int frameWidth = isVisible() ? frameGeometry().width() : width();
  move(area.left() + (area.width() - frameWidth) / 2, area.top() + top);
}

// --- Modal showing and dialogs ----------------------------------------------------------------

void TExecScreenForm::ArrangeTabOrder() {
  // Every answer that can take the focus is in the chain in panel order, also the answers of
  // an option group that Tab passes by, so that the group's stop stands in its place whichever
  // answer is chosen.
  std::vector<QWidget*> chain;
  for (TFormPanel* panel : QuestionPanels) {
    for (int i = 0; i < panel->ControlCount(); ++i) {
      auto* control = dynamic_cast<QWidget*>(panel->Controls(i));
      if (control && control->focusPolicy() != Qt::NoFocus) chain.push_back(control);
    }
  }
  // Back, Next and Close end the chain. The first answer that Tab can reach and that is enabled
  // takes the focus; unchecked option answers have only ClickFocus, so they are skipped.
  const std::size_t answers = chain.size();
  chain.insert(chain.end(), {BackBtn, NextBtn, CloseBtn});
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
  for (std::size_t i = 0; i < answers; ++i) {
    if ((chain[i]->focusPolicy() & Qt::TabFocus) && chain[i]->isEnabled()) {
      chain[i]->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}

// The result starts as mrNone and holds whatever SetModalResult stored by the time exec returns.
int TExecScreenForm::ShowModal() {
  FModalResult = mrNone;
  ArrangeTabOrder();
  exec();
  return FModalResult;
}

// mrNone is only recorded; any other value ends exec with it.
void TExecScreenForm::SetModalResult(int ModalResult) {
  FModalResult = ModalResult;
  if (ModalResult != mrNone) done(ModalResult);
}

// Every rejection of the dialog ends the showing with mrCancel.
void TExecScreenForm::reject() {
  SetModalResult(mrCancel);
}

void TExecScreenForm::keyPressEvent(QKeyEvent* event) {
  // Escape clicks the cancel button, as a press of it would.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    CloseBtn->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TExecScreenForm::closeEvent(QCloseEvent* event) {
  // The close box ends a modal showing with mrCancel, whatever handlers are bound.
  event->accept();
  // A form that is not visible is simply closed.
  if (isVisible()) SetModalResult(mrCancel);
}

bool TExecScreenForm::ExecuteFileDialog(TQtFileDialog* dialog, std::string& FileName) {
  const bool chosen = dialog->Execute(FileName);
  // A window manager gives the keyboard back to the screen when its dialog goes; without one
  // it stays with no window until a click, unless the screen takes it.
  if (isVisible()) activateWindow();
  return chosen;
}

// Both file dialogs go through ExecuteFileDialog, so the screen takes the keyboard back
// afterwards.
bool TExecScreenForm::ExecuteSaveDialog(std::string& FileName) {
  return ExecuteFileDialog(SaveDialog(), FileName);
}

bool TExecScreenForm::ExecuteOpenDialog(std::string& FileName) {
  return ExecuteFileDialog(OpenDialog(), FileName);
}
