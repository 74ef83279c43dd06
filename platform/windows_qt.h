#pragma once

// Placement of top-level windows.

#include <memory>

class QLocale;
class QTranslator;
class QWidget;

// Moves a top-level window, frame included, to the middle of the primary screen.
void CentreOnScreen(QWidget& window);

// Whether the user may give a modal window another size.
enum class TWindowSizing { Fixed, Resizable };

// Makes a widget one of the program's modal windows; called before it is first shown, as
// every dialog, screen and message box of the program is made. Its frame has a caption and a
// close box, no Minimize, and Maximize only when the window is resizable: while a modal
// window is up the windows behind it take no input, so a minimized one would leave the user
// nothing to go on with (a desktop without a task bar has nothing to bring it back).
// A window manager that offers the buttons anyway (openbox draws Minimize and Maximize on
// every frame) cannot take the window away either: a minimized window is shown again at once
// with the keyboard focus, and a fixed-size one that is maximized or made full-screen gets
// its own size back.
void MakeModalWindow(QWidget& window, TWindowSizing sizing);

// Paints a shown top-level window at once: waits (processing only the window system's
// events, input stays queued) until the window is exposed, at most timeoutMilliseconds, then
// repaints it. For a window that must show its content before the thread blocks.
void PaintWindowNow(QWidget& window, int timeoutMilliseconds = 3000);

// Qt's own texts (the buttons and labels of its file dialogs and message boxes: "Look in:",
// "Cancel", the column titles) in the language of that locale, from Qt's installed
// translations; they take effect while the answer lives. None when Qt has no translation for
// that language: its texts stay English. The program's own texts never pass through a
// translation.
std::unique_ptr<QTranslator> InstallQtTranslations(const QLocale& locale);
