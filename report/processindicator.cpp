/*
 * Builds the frameless progress window with a bordered, centred label, and shows it with new text
 * centred on the screen or hides it. While it is shown, an application-wide event filter sees
 * every widget's Show event, so a modal window that opens hides the progress window at once;
 * hiding removes that filter again.
 */
#include "report/processindicator.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

#include "platform/cp1251_qt.h"
#include "platform/fonts_qt.h"
#include "platform/windows_qt.h"

TProcessForm* ProcessForm = nullptr;

namespace {

constexpr int kClientWidth = 267;
constexpr int kClientHeight = 55;

}  // namespace

TProcessForm::TProcessForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), ProcessTitle(new QLabel(this)) {
  setObjectName("ProcessForm");
  // Never visible: the window has no caption bar.
  setWindowTitle("Process Info");
  setFont(DesignFont(TDesignFace::Tahoma, 11));  // "Tahoma" 8 pt
  setFixedSize(kClientWidth, kClientHeight);

  ProcessTitle->setObjectName("ProcessTitle");
  ProcessTitle->setGeometry(0, 0, kClientWidth, kClientHeight);
  ProcessTitle->setFrameStyle(QFrame::Box | QFrame::Plain);
  ProcessTitle->setLineWidth(1);
  ProcessTitle->setAlignment(Qt::AlignCenter);
  ProcessTitle->setText("Processing...");
  CentreOnScreen(*this);
}

void TProcessForm::ShowProgress(const std::string& Text) {
  ProcessTitle->setText(Cp1251ToQString(Text));
  CentreOnScreen(*this);
  show();
  raise();
  // Watches for a modal window shown while the progress is up.
  qApp->installEventFilter(this);
}

void TProcessForm::HideProgress() {
  qApp->removeEventFilter(this);
  hide();
}

bool TProcessForm::eventFilter(QObject* watched, QEvent* event) {
  // Skipping this widget keeps ShowProgress's own show() from hiding the window it has just shown.
  if (event->type() == QEvent::Show && watched != this) {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && window->isWindow() && window->isModal()) HideProgress();
  }
  // Returns the base result, so the modal window's Show still reaches it: the filter only
  // observes.
  return QWidget::eventFilter(watched, event);
}
