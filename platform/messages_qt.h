#pragma once

// The Qt message and error windows behind the seams of platform/messages.h and
// platform/errorwindow.h, and the application title that captions them.

#include <QString>
#include <string>

#include "platform/messages.h"

// The application title (Windows-1251), set once at start-up: the caption of every message
// and error window. Empty until set.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

// A parentless modal QMessageBox with one OK button, captioned with the application title
// and centred on the screen; the text is converted from Windows-1251. The error kind carries
// the critical icon, as the application's error window does.
class TQtMessageWindow : public IMessageWindow {
 public:
  enum class TKind { Message, Error };

  explicit TQtMessageWindow(TKind kind = TKind::Message) : Kind(kind) {}
  void ShowMessage(const std::string& text) override;
  void ShowFileMessage(const std::string& text, const std::string& filePath) override;

 private:
  TKind Kind;
};

// The text of a message (Windows-1251) as the window shows it, the file path it names (UTF-8)
// whole in place of its Windows-1251 form; with an empty path, the text converted.
QString MessageTextWithPath(const std::string& text, const std::string& filePath);
