/*
 * Routes error messages to the window installed by SetErrorWindow, or to a writer on the standard
 * error when none is installed. ShowError for an exception sends a project Exception that names a
 * file to ShowFileMessage together with its path; any other error shows only its what() text.
 */
#include "platform/errorwindow.h"

#include <cstdio>

#include "platform/errors.h"

namespace {

// Without a window system the message still reaches the user: on the standard error.
class StandardErrorWindow : public IMessageWindow {
 public:
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
  }
};

StandardErrorWindow standard_error;
IMessageWindow* installed_window = nullptr;

}  // namespace

IMessageWindow& ErrorWindow() {
  return installed_window ? *installed_window : static_cast<IMessageWindow&>(standard_error);
}

IMessageWindow* SetErrorWindow(IMessageWindow* window) {
  IMessageWindow* previous = installed_window;
  installed_window = window;
  return previous;
}

void ShowError(const std::exception& error) {
  const auto* own = dynamic_cast<const Exception*>(&error);
  if (own && !own->FilePath().empty())
    ErrorWindow().ShowFileMessage(own->GetMessage(), own->FilePath());
  else
    ErrorWindow().ShowMessage(error.what());
}
