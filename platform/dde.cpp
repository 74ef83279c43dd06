/*
 * Keeps one process-wide table of registered servers and one list of connected client
 * conversations, and routes client calls to servers through them. A conversation connects by
 * looking its service up, asking the server to accept the topic and joining the open list. Execute
 * and request calls then go straight to the server's virtual methods on the calling thread.
 * Unregistering or destroying a server, or the server disconnecting its clients, ends each
 * conversation tied to it through ServerGone, which fires that conversation's close handler.
 */
#include "platform/dde.h"

#include <algorithm>
#include <cstddef>

#include "platform/programs.h"

namespace {

struct ServiceEntry {
  std::string Name;
  TDdeServer* Server;
};

struct Broker {
  std::vector<ServiceEntry> Services;
  std::vector<TDdeClientConv*> Open;  // conversations that are connected
};

// A function-local static: it is built on first use, so a server registering during static
// initialisation still finds the broker ready.
Broker& TheBroker() {
  static Broker broker;
  return broker;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

TDdeServer::~TDdeServer() {
  UnregisterDdeService(this);
}

void TDdeServer::DisconnectClients() {
  // The matching conversations are copied first because ServerGone erases from Open and runs
  // OnClose, and erasing from the vector would invalidate the loop over it.
  std::vector<TDdeClientConv*> clients;
  for (TDdeClientConv* conv : TheBroker().Open)
    if (conv->Server == this) clients.push_back(conv);
  for (TDdeClientConv* conv : clients) conv->ServerGone();
}

bool RegisterDdeService(const std::string& name, TDdeServer* server) {
  // The taken-name check goes through FindDdeService, so "Word" and "WORD" count as the same name.
  if (name.empty() || !server || FindDdeService(name)) return false;
  TheBroker().Services.push_back({name, server});
  return true;
}

void UnregisterDdeService(TDdeServer* server) {
  Broker& broker = TheBroker();
  // One server may sit under several names; every entry pointing at it goes.
  std::erase_if(broker.Services, [server](const ServiceEntry& e) { return e.Server == server; });
  std::vector<TDdeClientConv*> clients;
  for (TDdeClientConv* conv : broker.Open)
    if (conv->Server == server) clients.push_back(conv);
  for (TDdeClientConv* conv : clients) conv->ServerGone();
}

TDdeServer* FindDdeService(const std::string& name) {
  for (const ServiceEntry& entry : TheBroker().Services)
    if (SameTextAscii(entry.Name, name)) return entry.Server;
  return nullptr;
}

std::vector<std::string> DdeServiceNames() {
  std::vector<std::string> names;
  for (const ServiceEntry& entry : TheBroker().Services) names.push_back(entry.Name);
  return names;
}

TDdeClientConv::TDdeClientConv() = default;

TDdeClientConv::~TDdeClientConv() {
  // No notification from a conversation that is going away: its owner is being destroyed.
  OnClose = nullptr;
  CloseLink();
}

bool TDdeClientConv::SetLink(const std::string& service, const std::string& topic) {
  // Closing first ensures a conversation never stays connected to a server other than the one its
  // new service and topic name.
  CloseLink();
  FDdeService = service;
  FDdeTopic = topic;
  return true;
}

bool TDdeClientConv::OpenLink() {
  if (IsOpen()) return true;
  auto tryConnect = [this] {
    TDdeServer* server = FindDdeService(FDdeService);
    if (!server || !server->AcceptTopic(FDdeTopic)) return false;
    Server = server;
    TheBroker().Open.push_back(this);
    return true;
  };
  bool open = tryConnect();
  // With an empty service there is nothing to start. Otherwise the start result decides the retry:
  // 32 or more tries once more, while 2 leaves the link closed.
  if (!open && !FDdeService.empty()) {
    const std::string line =
        ServiceApplication.empty() ? FDdeService + " " + FDdeTopic : ServiceApplication;
    const unsigned result =
        Launch ? Launch(line) : ProgramHost().StartProgram(line, /*minimised=*/true);
    if (result > 31) open = tryConnect();
  }
  if (open && OnOpen) OnOpen();
  return open;
}

void TDdeClientConv::CloseLink() {
  if (!IsOpen()) return;
  ServerGone();
}

void TDdeClientConv::ServerGone() {
  // Reached from CloseLink only when the conversation is open, and from the broker for each
  // connected conversation, so it is removed exactly once.
  std::erase(TheBroker().Open, this);
  Server = nullptr;
  if (OnClose) OnClose();
}

bool TDdeClientConv::ExecuteMacro(const std::string& command, bool waitFlag) {
  FRefused = false;
  FRefusal = {};
  // The refusal state is reset first, so a call that fails here reports Refused() as false.
  if (!IsOpen() || WaitStat()) return false;
  // The in-process server completes the command before it answers, so a transaction sent
  // with the wait flag is never left pending.
  (void)waitFlag;
  // The server stays: a command that quits it only ends the conversation.
  TDdeServer* server = Server;
  // Cleared before Execute, so a rejection left over from an earlier call is never handed on, and
  // cleared again afterwards, so the server keeps nothing between calls.
  server->Rejection = {};
  const TDdeExecuteResult result = server->Execute(FDdeTopic, command);
  // Only Rejected records a refusal; a Busy answer returns false with Refused() still false.
  if (result == TDdeExecuteResult::Rejected) {
    FRefused = true;
    FRefusal = std::move(server->Rejection);
  }
  server->Rejection = {};
  return result == TDdeExecuteResult::Accepted;
}

std::optional<std::string> TDdeClientConv::RequestData(const std::string& item) {
  if (!IsOpen() || WaitStat()) return std::nullopt;
  return Server->Request(FDdeTopic, item);
}

bool TDdeClientConv::WaitStat() const {
  return false;
}
