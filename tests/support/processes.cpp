/*
 * Runs test cases in child processes. RunChildCases re-executes this binary once per case with a
 * gtest filter, collects each child's stdout and stderr through a pipe until EOF or the deadline,
 * then reaps the children; Passed judges that output. InOwnMountNamespace forks a child into new
 * user and mount namespaces and carries the body's message back through a pipe, with exit code 77
 * meaning unavailable or skipped. FillFileSystem writes until the file system takes no more.
 */
#include "tests/support/processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>

bool TChildOutcome::Passed() const {
  // Needs both a zero exit and gtest's summary line for one passed test in the collected output.
  return ExitCode == 0 && Output.find("[  PASSED  ] 1 test") != std::string::npos;
}

int FirstAllowedCpu() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // A failed query, or a set with no CPU in it, gives CPU 0.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) return cpu;
  return 0;
}

std::vector<TChildOutcome> RunChildCases(const std::vector<TChildCase>& cases, int timeoutSeconds) {
  struct Running {
    pid_t Pid = -1;
    int Output = -1;
  };
  std::vector<Running> running(cases.size());
  std::vector<TChildOutcome> outcomes(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TChildCase& c = cases[i];
    // Everything the child needs is made before the fork: it only calls the system after it.
    const std::string filter = "--gtest_filter=" + c.Name;
    std::vector<std::string> environment;
    // The child's environment is the parent's minus any variable the case sets, matched on
    // "NAME=", followed by the case's own pairs. For example, a case setting LANG drops the
    // inherited LANG entry, so only the case's value appears.
    for (char** variable = environ; *variable; ++variable) {
      const std::string entry = *variable;
      bool replaced = false;
      for (const auto& given : c.Environment)
        replaced = replaced || entry.compare(0, given.first.size() + 1, given.first + "=") == 0;
      if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : c.Environment) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp points into environment's strings, which stay untouched until execve.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, const_cast<char*>(filter.c_str()), nullptr};
    cpu_set_t one;
    CPU_ZERO(&one);
    if (c.Cpu >= 0) CPU_SET(c.Cpu, &one);
    int pipeFds[2];
    // The pipe is close-on-exec, so after execve a child keeps only its duplicated stdout and
    // stderr and none of the other pipes. A failed pipe or fork leaves that case with ExitCode -1
    // and no output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) continue;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipeFds[1], STDOUT_FILENO);
      ::dup2(pipeFds[1], STDERR_FILENO);
      // Distinct codes show which step failed: 126 for pinning to the CPU, 127 for execve.
      if (c.Cpu >= 0 && ::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
      ::execve(self, argv, envp.data());
      ::_exit(127);
    }
    ::close(pipeFds[1]);
    if (pid < 0) {
      ::close(pipeFds[0]);
      continue;
    }
    // The parent has closed its write end, so a read of 0 from this pipe means the child's side is
    // closed.
    running[i] = {pid, pipeFds[0]};
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    std::vector<pollfd> polled;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < running.size(); ++i) {
      if (running[i].Output < 0) continue;
      polled.push_back({running[i].Output, POLLIN, 0});
      owners.push_back(i);
    }
    // The loop ends once every output has reached EOF or the deadline has passed; a poll error,
    // such as an interrupt, retries with the time left.
    if (polled.empty()) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (::poll(polled.data(), polled.size(), static_cast<int>(left.count())) < 0) continue;
    for (std::size_t k = 0; k < polled.size(); ++k) {
      // A hangup also sets revents, so a closed pipe is read once, returns 0 and is marked done.
      if (polled[k].revents == 0) continue;
      Running& child = running[owners[k]];
      char buffer[4096];
      const ssize_t n = ::read(child.Output, buffer, sizeof buffer);
      if (n > 0) {
        outcomes[owners[k]].Output.append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(child.Output);
        child.Output = -1;
      }
    }
  }
  for (std::size_t i = 0; i < running.size(); ++i) {
    Running& child = running[i];
    if (child.Pid < 0) continue;
    // An output still open means the deadline came first; killing the child keeps waitpid from
    // waiting on it. Its ExitCode stays -1, because a killed child does not exit normally.
    if (child.Output >= 0) {
      // Still writing at the deadline.
      ::kill(child.Pid, SIGKILL);
      ::close(child.Output);
    }
    int status = 0;
    if (::waitpid(child.Pid, &status, 0) == child.Pid && WIFEXITED(status))
      outcomes[i].ExitCode = WEXITSTATUS(status);
  }
  return outcomes;
}

std::optional<std::string> InOwnMountNamespace(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
  // The ids are read before the fork; the maps written in the child map exactly these ids to
  // themselves inside the new namespace.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  const pid_t child = ::fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    ::close(pipeFds[0]);
    const auto write = [](const std::string& path, const std::string& text) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      const bool ok =
          fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    // 77 means the system refused the namespaces; the parent turns it into nullopt.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
    // "deny" goes to setgroups first because the kernel refuses an unprivileged process's gid_map
    // write otherwise.
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      ::_exit(77);
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    // The mount above made every mount private, so nothing the body mounts reaches the machine's
    // namespace. An exception from the body becomes its message.
    std::string message;
    try {
      message = body();
    } catch (const std::exception& e) {
      message = e.what();
    }
    // An empty message exits 0, "skip" exits 77 just like an unavailable system, and any other
    // message is written to the pipe before exiting 1.
    if (message.empty()) ::_exit(0);
    ::write(pipeFds[1], message.data(), message.size());
    ::_exit(message == "skip" ? 77 : 1);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  // The parent closed its write end, so reading stops once the child exits and its copy closes.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  // A child ended by a signal gives the fixed text; exit 0 gives the empty string and ignores the
  // pipe.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child died";
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status) == 0 ? std::string() : message;
}

void FillFileSystem(const std::string& folder) {
  // Opened without O_TRUNC, so a filler left from before is extended rather than replaced. Whole
  // 4096-byte blocks go first, then single bytes fill what a partial block left. A folder where
  // the file cannot be opened returns silently.
  const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // The last bytes of a block that did not fit whole.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}
