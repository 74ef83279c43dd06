/*
 * Shows message and error texts in a centred modal Qt box captioned with the application title,
 * which a function-local static keeps. A plain message goes through the same path as a file
 * message, with an empty path.
 */
#include "platform/messages_qt.h"

#include <QMessageBox>
#include <QShowEvent>

#include "platform/cp1251.h"
#include "platform/cp1251_qt.h"
#include "platform/windows_qt.h"

namespace {

// A function-local static, so the title is empty until SetApplicationTitle sets it.
std::string& Title() {
  static std::string title;
  return title;
}

// Qt lays a message box out only when it is shown; the box is placed in the middle of the
// screen once its final size is known.
class CentredMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  // The base handler runs first, so the box is centred with its final size.
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);
    CentreOnScreen(*this);
  }
};

}  // namespace

void SetApplicationTitle(const std::string& title) {
  Title() = title;
}

const std::string& ApplicationTitle() {
  return Title();
}

void TQtMessageWindow::ShowMessage(const std::string& text) {
  ShowFileMessage(text, std::string());
}

void TQtMessageWindow::ShowFileMessage(const std::string& text, const std::string& filePath) {
  CentredMessageBox box(Kind == TKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon,
                        Cp1251ToQString(ApplicationTitle()), MessageTextWithPath(text, filePath),
                        QMessageBox::Ok);
  MakeModalWindow(box, TWindowSizing::Fixed);
  box.exec();
}

QString MessageTextWithPath(const std::string& text, const std::string& filePath) {
  QString shown = Cp1251ToQString(text);
  if (filePath.empty()) return shown;
  const QString whole = QString::fromUtf8(filePath.data(), static_cast<qsizetype>(filePath.size()));
  const QString written = Cp1251ToQString(Utf8ToCp1251(filePath));
  // Only the path's Windows-1251 form is swapped for the whole UTF-8 path; when the conversion
  // loses nothing, both are equal and the text stays as converted.
  if (written != whole) shown.replace(written, whole);
  return shown;
}
