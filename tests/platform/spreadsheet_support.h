#pragma once

// Fixtures of the spreadsheet tests: commands on the service's "System" topic, a cell's value
// as one text, a recording desktop and the names in a folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/shell.h"
#include "platform/spreadsheet.h"

// True when the service accepts the execute text on "System".
bool Exec(TSpreadsheetService& service, const std::string& command);

// A cell's value as one text: "n:12.5", "t:abc", "b:1", "f:SUM(A1)", "-" when empty.
std::string ValueOf(const TWorkbook& book, std::uint32_t row, std::uint32_t column);

// The desktop as the spreadsheet meets it: a recording shell that opens documents or not,
// and a recording message window.
struct RecordingDesktop : IShell, IMessageWindow {
  RecordingDesktop() : PreviousShell(SetShell(this)), PreviousWindow(SetMessageWindow(this)) {}
  ~RecordingDesktop() override {
    SetShell(PreviousShell);
    SetMessageWindow(PreviousWindow);
  }
  bool OpenFile(const std::string&) override { return false; }
  bool OpenUrl(const std::string&) override { return false; }
  bool OpenDocument(const std::string& path) override {
    Opened.push_back(path);
    return Opens;
  }
  std::string DocumentsFolder() override { return Documents; }
  void ShowMessage(const std::string& text) override { ShowFileMessage(text, {}); }
  void ShowFileMessage(const std::string& text, const std::string& filePath) override {
    Messages.push_back(text);
    MessagePaths.push_back(filePath);
  }

  bool Opens = true;
  std::string Documents;
  std::vector<std::string> Opened;
  std::vector<std::string> Messages;
  std::vector<std::string> MessagePaths;
  IShell* PreviousShell;
  IMessageWindow* PreviousWindow;
};

// The names in a folder, sorted.
std::vector<std::string> FileNames(const std::filesystem::path& folder);
