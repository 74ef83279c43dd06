#include "platform/windows_qt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

namespace {

// Watches one window's state: a state the window may not keep is undone from the event loop,
// once the change of state has been delivered.
class TWindowStateGuard : public QObject {
 public:
  TWindowStateGuard(QWidget& window, TWindowSizing sizing)
      : QObject(&window),
        Refused(sizing == TWindowSizing::Fixed
                    ? Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen
                    : Qt::WindowStates(Qt::WindowMinimized)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWidget*>(watched);
    if (window && event->type() == QEvent::WindowStateChange && (window->windowState() & Refused)) {
      QTimer::singleShot(0, window, [this, window = QPointer<QWidget>(window)] {
        if (!window || !window->isVisible() || !(window->windowState() & Refused)) return;
        window->setWindowState(window->windowState() & ~Refused);
        window->activateWindow();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  const Qt::WindowStates Refused;
};

}  // namespace

void CentreOnScreen(QWidget& window) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Before the window is shown its frame is not known yet: the client area stands for it.
  QRect frame = window.isVisible() ? window.frameGeometry() : QRect(QPoint(0, 0), window.size());
  frame.moveCenter(screen->geometry().center());
  window.move(frame.topLeft());
}

void MakeModalWindow(QWidget& window, TWindowSizing sizing) {
  // Without the customize hint Qt adds the buttons a window manager offers by default.
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (sizing == TWindowSizing::Resizable) {
    flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::MSWindowsFixedSizeDialogHint;
  }
  window.setWindowFlags(flags);
  new TWindowStateGuard(window, sizing);
}

void PaintWindowNow(QWidget& window, int timeoutMilliseconds) {
  constexpr QEventLoop::ProcessEventsFlags paintOnly =
      QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers;
  QElapsedTimer clock;
  clock.start();
  while (window.isVisible() && !(window.windowHandle() && window.windowHandle()->isExposed()) &&
         clock.elapsed() < timeoutMilliseconds) {
    QCoreApplication::processEvents(paintOnly, 20);
  }
  window.repaint();
  QCoreApplication::processEvents(paintOnly);
}

std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale) {
  auto texts = std::make_unique<QTranslator>();
  if (!texts->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(texts.get())) {
    return nullptr;
  }
  return texts;
}
