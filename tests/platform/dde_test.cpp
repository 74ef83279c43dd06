/*
 * Tests the in-process DDE broker, client conversations, command-line splitting, the system
 * program host and the shell seam. A ScriptedServer registers under a service name. A
 * TDdeClientConv finds it on OpenLink through the service and topic given to SetLink, then passes
 * ExecuteMacro and RequestData to the server's Execute and Request. A server ends its
 * conversations itself, by DisconnectClients or by being destroyed. Every test shares the one
 * broker registry, so each test removes its servers before it ends and leaves the names free for
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/programs.h"
#include "platform/shell.h"

namespace {

// A server that records what reaches it and answers from tables.
class ScriptedServer : public TDdeServer {
 public:
  // SameTextAscii lets "system" open a link while "[Book1]Sheet1" is refused, as the conversation
  // test shows.
  bool AcceptTopic(const std::string& topic) override { return SameTextAscii(topic, "System"); }
  // Records the topic as the client spelled it, so a link set as "system" records
  // "system:[NEW(1)]". Messages is looked up before Answers, so a command in both is rejected with
  // its message. A command in neither is accepted. "[QUIT]" still answers Accepted after it has
  // disconnected the client.
  TDdeExecuteResult Execute(const std::string& topic, const std::string& command) override {
    Executed.push_back(topic + ":" + command);
    if (command == "[QUIT]") DisconnectClients();
    if (auto said = Messages.find(command); said != Messages.end()) {
      SetRejection(said->second);
      return TDdeExecuteResult::Rejected;
    }
    auto it = Answers.find(command);
    return it == Answers.end() ? TDdeExecuteResult::Accepted : it->second;
  }
  // Ignores the topic; an unknown item gives nullopt, which RequestData hands back unchanged.
  std::optional<std::string> Request(const std::string&, const std::string& item) override {
    auto it = Items.find(item);
    if (it == Items.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> Executed;
  std::map<std::string, TDdeExecuteResult> Answers;
  // Commands rejected with what the server says.
  std::map<std::string, TDdeRejection> Messages;
  std::map<std::string, std::string> Items;
};

// Counts OnOpen and OnClose calls; the lambdas capture this, so an instance must stay alive while
// the conversation can fire them.
struct Notifications {
  int Opened = 0;
  int Closed = 0;
  void Attach(TDdeClientConv& conv) {
    conv.OnOpen = [this] { ++Opened; };
    conv.OnClose = [this] { ++Closed; };
  }
};

// Names clash without regard to case ("EXCEL" after "Excel"), the empty name is refused, a prefix
// finds nothing, and unregistering frees the name for another server.
TEST(DdeBroker, ServicesAreFoundWithoutRegardToCaseAndNamesAreUnique) {
  ScriptedServer first, second;
  ASSERT_TRUE(RegisterDdeService("Excel", &first));
  EXPECT_FALSE(RegisterDdeService("EXCEL", &second));
  EXPECT_FALSE(RegisterDdeService("", &second));
  EXPECT_EQ(FindDdeService("excel"), &first);
  EXPECT_EQ(FindDdeService("Exce"), nullptr);
  UnregisterDdeService(&first);
  EXPECT_EQ(FindDdeService("Excel"), nullptr);
  ASSERT_TRUE(RegisterDdeService("Excel", &second));
}  // second unregisters itself when destroyed

// The conversation outlives its server: the server's destruction at the end of the inner scope
// removes the service, closes the link with one OnClose, and later commands fail.
TEST(DdeBroker, ADestroyedServerLeavesTheBrokerAndEndsItsConversations) {
  TDdeClientConv conv;
  Notifications events;
  events.Attach(conv);
  {
    ScriptedServer server;
    ASSERT_TRUE(RegisterDdeService("Excel", &server));
    conv.SetLink("Excel", "System");
    ASSERT_TRUE(conv.OpenLink());
  }
  EXPECT_EQ(FindDdeService("Excel"), nullptr);
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_EQ(events.Closed, 1);
  EXPECT_FALSE(conv.ExecuteMacro("[NEW(1)]", false));
}

TEST(DdeConversation, ExecutesAndRequestsOnItsTopicWithTheServersAnswers) {
  ScriptedServer server;
  ASSERT_TRUE(RegisterDdeService("Excel", &server));
  server.Answers["[BUSY]"] = TDdeExecuteResult::Busy;
  server.Answers["[BAD]"] = TDdeExecuteResult::Rejected;
  server.Items["Status"] = "Ready";
  TDdeClientConv conv;
  Notifications events;
  events.Attach(conv);

  EXPECT_FALSE(conv.ExecuteMacro("[NEW(1)]", false)) << "no conversation yet";
  EXPECT_EQ(conv.RequestData("Status"), std::nullopt);
  conv.SetLink("excel", "system");
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_EQ(events.Opened, 1);
  EXPECT_TRUE(conv.ExecuteMacro("[NEW(1)]", false));
  EXPECT_TRUE(conv.ExecuteMacro("[NEW(1)]", true));
  // A waited command has already finished when ExecuteMacro returns, so nothing is left pending.
  EXPECT_FALSE(conv.WaitStat()) << "the in-process server completes before it answers";
  EXPECT_FALSE(conv.ExecuteMacro("[BUSY]", false));
  EXPECT_FALSE(conv.ExecuteMacro("[BAD]", true));
  EXPECT_EQ(conv.RequestData("Status"), "Ready");
  EXPECT_EQ(conv.RequestData("Nothing"), std::nullopt);
  EXPECT_EQ(server.Executed, (std::vector<std::string>{"system:[NEW(1)]", "system:[NEW(1)]",
                                                       "system:[BUSY]", "system:[BAD]"}));

  // A new link closes the open conversation; a topic the server refuses cannot be opened.
  conv.Launch = [](const std::string&) { return 0u; };
  // SetLink on an open conversation closes it first, which raises Closed from 0 to 1 before
  // OpenLink is tried on the refused topic.
  conv.SetLink("Excel", "[Book1]Sheet1");
  EXPECT_EQ(events.Closed, 1);
  EXPECT_FALSE(conv.OpenLink());
  EXPECT_EQ(events.Opened, 1);
  conv.CloseLink();
  EXPECT_EQ(events.Closed, 1) << "closing a closed conversation notifies nobody";
}

// A command the server rejected has reached it, unlike one it was too busy for or one sent
// without a conversation; the rejection carries what the server said (its message, the file it
// names, the earlier argument that caused it), and only until the next command.
TEST(DdeConversation, ARejectionIsToldApartAndCarriesTheServersMessage) {
  ScriptedServer server;
  ASSERT_TRUE(RegisterDdeService("Excel", &server));
  server.Answers["[BUSY]"] = TDdeExecuteResult::Busy;
  server.Answers["[BAD]"] = TDdeExecuteResult::Rejected;
  // The two rejections name the same file and differ in their message; full also carries the extra
  // fields.
  const TDdeRejection denied{"Unable to save \"/book.xlsx\": Permission denied", "/book.xlsx"};
  const TDdeRejection full{"Unable to save \"/book.xlsx\": No space left on device", "/book.xlsx",
                           "/run/photo.jpg", "No space left on device"};
  server.Messages["[SAVE]"] = denied;
  server.Messages["[SAVE.FULL]"] = full;
  TDdeClientConv conv;
  EXPECT_FALSE(conv.ExecuteMacro("[SAVE]", false));
  EXPECT_FALSE(conv.Refused()) << "no conversation yet";
  conv.SetLink("Excel", "System");
  ASSERT_TRUE(conv.OpenLink());
  struct Row {
    const char* Command;
    bool Accepted;
    bool Refused;
    TDdeRejection Said = {};
  };
  // Traced in order: [SAVE] gives denied. [BUSY] clears it, since busy is no refusal. [SAVE.FULL]
  // gives full, and the [SAVE] after it gives denied again, not a leftover. [BAD] is refused with
  // an empty rejection, since the Answers path sets no message. [NEW(1)] is accepted and clears
  // everything.
  const Row rows[] = {
      {"[SAVE]", false, true, denied}, {"[BUSY]", false, false}, {"[SAVE.FULL]", false, true, full},
      {"[SAVE]", false, true, denied}, {"[BAD]", false, true},   {"[NEW(1)]", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Command);
    EXPECT_EQ(conv.ExecuteMacro(row.Command, false), row.Accepted);
    EXPECT_EQ(conv.Refused(), row.Refused);
    EXPECT_EQ(conv.Refusal(), row.Said);
  }
}

// ExecuteMacro still reports success, though the server disconnected inside Execute; the link is
// closed by the time it returns, with one OnClose.
TEST(DdeConversation, AServerThatQuitsEndsTheConversationDuringTheCommand) {
  ScriptedServer server;
  ASSERT_TRUE(RegisterDdeService("Excel", &server));
  TDdeClientConv conv;
  Notifications events;
  events.Attach(conv);
  conv.SetLink("Excel", "System");
  ASSERT_TRUE(conv.OpenLink());
  EXPECT_TRUE(conv.ExecuteMacro("[QUIT]", false));
  EXPECT_FALSE(conv.IsOpen());
  EXPECT_EQ(events.Closed, 1);
}

TEST(DdeConversation, WithoutAServerItStartsTheServiceApplicationAndTriesOnceMore) {
  struct Row {
    const char* name;
    std::string application;
    unsigned startResult;
    bool registersServer;
    std::string expectedLine;
    bool opens;
  };
  // A start result above 31 counts as started, as in the last row of the host test. An empty
  // ServiceApplication launches "service topic". Result 2 fails at once. Result 42 registers no
  // server, so the one retry fails too. Every row expects exactly one launch line.
  const Row rows[] = {
      {"no application: service and topic", "", 33, true, "Excel System", true},
      {"the service application", "C:\\Office\\EXCEL", 33, true, "C:\\Office\\EXCEL", true},
      {"a failed start is not retried", "EXCEL", 2, true, "EXCEL", false},
      {"a start that brings no server", "EXCEL", 42, false, "EXCEL", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server;
    std::vector<std::string> lines;
    TDdeClientConv conv;
    Notifications events;
    events.Attach(conv);
    conv.ServiceApplication = row.application;
    conv.Launch = [&](const std::string& line) {
      lines.push_back(line);
      if (row.registersServer) RegisterDdeService("Excel", &server);
      return row.startResult;
    };
    conv.SetLink("Excel", "System");
    EXPECT_EQ(conv.OpenLink(), row.opens);
    EXPECT_EQ(lines, std::vector<std::string>{row.expectedLine});
    EXPECT_EQ(events.Opened, row.opens ? 1 : 0);
    // Frees "Excel" so the next row starts with no service registered.
    UnregisterDdeService(&server);
  }
}

TEST(ProgramHost, CommandLinesAreSplitIntoWordsWithoutAShell) {
  struct Row {
    std::string line;
    std::vector<std::string> words;
  };
  // Spaces and tabs separate words. Quotes group text, and a doubled quote inside quotes is a
  // literal quote. Quoted parts join the letters around them ("a\"b c\"d" gives "ab cd"). An empty
  // pair of quotes is one empty word. Shell characters are plain words.
  const Row rows[] = {
      {"", {}},
      {"EXCEL.EXE", {"EXCEL.EXE"}},
      {"  a   b\tc ", {"a", "b", "c"}},
      {"\"C:\\Program Files\\EXCEL.EXE\" /e", {"C:\\Program Files\\EXCEL.EXE", "/e"}},
      {"\"say \"\"hi\"\"\" x", {"say \"hi\"", "x"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"; rm -rf / $(x)", {";", "rm", "-rf", "/", "$(x)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(SplitCommandLine(row.line), row.words);
  }
}

TEST(ProgramHost, TheSystemHostListsInProcessServersAndStartsNoShell) {
  ScriptedServer server;
  ASSERT_TRUE(RegisterDdeService("Excel", &server));
  // The registered service shows as the process name "Excel.exe".
  std::vector<std::string> names = ProgramHost().RunningProcesses();
  EXPECT_NE(std::find(names.begin(), names.end(), "Excel.exe"), names.end());
  EXPECT_FALSE(ProgramHost().QueryClassValue(".xls").has_value());
  EXPECT_EQ(ProgramHost().StartProgram("/nonexistent/quorvane-no-such-program x", true),
            ProgramStart::kFileNotFound);
  EXPECT_EQ(ProgramHost().StartProgram("", true), ProgramStart::kFileNotFound);
  // A start result above 31 means the program started; a missing or empty program gives
  // kFileNotFound instead.
  EXPECT_GT(ProgramHost().StartProgram("true", true), 31u);
  // A command line with shell syntax is one program name, not a script.
  EXPECT_EQ(ProgramHost().StartProgram("true;false", true), ProgramStart::kFileNotFound);
}

TEST(ShellSeam, ARecorderReplacesTheSilentShellWhileInstalled) {
  struct RecordingShell : IShell {
    std::vector<std::string> Opened;
    bool OpenFile(const std::string& path) override {
      Opened.push_back("file " + path);
      return true;
    }
    bool OpenUrl(const std::string& url) override {
      Opened.push_back("url " + url);
      return true;
    }
  } recorder;
  // Before SetShell installs a recorder, opening a file reports failure.
  EXPECT_FALSE(ShellOpenFile("/tmp/x.xlsx"));
  IShell* previous = SetShell(&recorder);
  EXPECT_TRUE(ShellOpenFile("/tmp/x.xlsx"));
  EXPECT_TRUE(ShellOpenUrl("https://example.org/"));
  // SetShell returns the shell it replaced; putting it back keeps later tests on the silent shell.
  SetShell(previous);
  EXPECT_EQ(recorder.Opened,
            (std::vector<std::string>{"file /tmp/x.xlsx", "url https://example.org/"}));
}

}  // namespace
