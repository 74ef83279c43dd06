/*
 * Provides the fakes the Excel client tests run against: a server that takes the "Excel" DDE
 * service name while it lives, and a guard that installs a full set of TExcelHooks for the same
 * span. The server answers executes and requests from its counters, sets and maps, and logs every
 * call in Events before it decides. Each hook lambda reads or writes a public field of the guard.
 * One fake clock, moved only by sleeps and message processing, lets deadlines pass without real
 * waiting.
 */
#include "tests/report/excel_fakes.h"

ScriptedExcelServer::ScriptedExcelServer() {
  // Only one server can hold the name, so an earlier registration is dropped first; conversations
  // opened to "Excel" then reach this object.
  if (TDdeServer* other = FindDdeService("Excel")) UnregisterDdeService(other);
  RegisterDdeService("Excel", this);
}

ScriptedExcelServer::~ScriptedExcelServer() {
  UnregisterDdeService(this);
}

bool ScriptedExcelServer::AcceptTopic(const std::string& topic) {
  Events.push_back("open " + topic);
  // "System" always opens; with SheetTopics empty any topic opens, otherwise only the listed ones.
  // The open is logged before this test, so refused opens appear in Events too.
  return topic == "System" || SheetTopics.empty() || SheetTopics.count(topic) > 0;
}

TDdeExecuteResult ScriptedExcelServer::Execute(const std::string& topic,
                                               const std::string& command) {
  Events.push_back("exec " + command);
  // The busy count is checked before the rejection sets, so BusyNext also delays a rejected
  // command; a busy answer is logged in Events but not in Commands.
  if (BusyNext > 0) {
    --BusyNext;
    return TDdeExecuteResult::Busy;
  }
  if (Rejected.count(command)) return TDdeExecuteResult::Rejected;
  // Unlike Rejected, this path hands the stored TDdeRejection to SetRejection, so the
  // spreadsheet's own message reaches the conversation.
  if (auto it = RejectedSaying.find(command); it != RejectedSaying.end()) {
    SetRejection(it->second);
    return TDdeExecuteResult::Rejected;
  }
  // The callback runs before the command is recorded, so it still sees Commands without it.
  if (OnCommand) OnCommand(command);
  Commands.push_back(command);
  Topics.push_back(topic);
  return TDdeExecuteResult::Accepted;
}

std::optional<std::string> ScriptedExcelServer::Request(const std::string&,
                                                        const std::string& item) {
  Events.push_back("request " + item);
  // The topic is ignored; only "Status" and "Selection" get replies. With NotReadyReplies 2, the
  // replies are "Busy", "Busy", then StatusReply.
  if (item == "Status") {
    if (NotReadyReplies > 0) {
      --NotReadyReplies;
      return std::string("Busy");
    }
    return StatusReply;
  }
  if (item == "Selection") return SelectionReply;
  return std::nullopt;
}

ScopedExcelHooks::ScopedExcelHooks() {
  TExcelHooks hooks;
  hooks.NewConversation = [this] {
    // With no factory set, each client gets a plain TDdeClientConv.
    return NewConversation ? NewConversation() : std::make_unique<TDdeClientConv>();
  };
  hooks.RunningProcesses = [this] { return Processes; };
  hooks.StartProgram = [this](const std::string& line) {
    Started.push_back(line);
    if (OnStart) OnStart(line);
    return StartResult;
  };
  hooks.QueryClassValue = [this](const std::string& key) -> std::optional<std::string> {
    auto it = ClassValues.find(key);
    if (it == ClassValues.end()) return std::nullopt;
    return it->second;
  };
  hooks.Sleep = [this](std::uint32_t milliseconds) {
    Sleeps.push_back(milliseconds);
    // Now returns Clock, so a deadline measured with it expires only through these sleeps and the
    // Step added by each ProcessMessages.
    Clock += std::chrono::milliseconds(milliseconds);
    if (OnSleep) OnSleep(milliseconds);
  };
  hooks.ProcessMessages = [this] {
    ++MessagePasses;
    Clock += Step;
  };
  hooks.ErrorBox = [this](const std::string& text, const std::string& caption) {
    ErrorBoxes.push_back(caption + ": " + text);
  };
  hooks.FileExists = [this](const std::string& name) { return Files.count(name) > 0; };
  hooks.DecimalSeparator = [this] { return Separator; };
  hooks.Today = [this] { return TodayDate; };
  hooks.Now = [this] { return Clock; };
  // SetExcelHooks hands back the hooks it replaces; the destructor puts them back.
  Previous = SetExcelHooks(std::move(hooks));
}

ScopedExcelHooks::~ScopedExcelHooks() {
  SetExcelHooks(std::move(Previous));
}

void ScopedExcelHooks::SetReadyTimeout(std::chrono::milliseconds timeout) {
  // Writes straight into the installed hooks rather than into a field of this object.
  ExcelHooks().ReadyTimeout = timeout;
}
