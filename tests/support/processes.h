#pragma once

// Child processes for tests that need more than one program, or a system of their own: cases
// of this test program run in fresh processes (the inner halves of other cases, in suites
// named *InChild), and a child with user and mount namespaces of its own in which a small file
// system can be mounted without privileges, and filled.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One case of this test program in a child process of its own.
struct TChildCase {
  std::string Name;  // Suite.Case, run with --gtest_filter
  std::vector<std::pair<std::string, std::string>> Environment;  // set in the child
  int Cpu = -1;  // the one CPU the child may run on; -1 leaves it free
};

// What a child case said: its exit code (-1 when it was killed or timed out) and its output.
struct TChildOutcome {
  int ExitCode = -1;
  std::string Output;
  // Exited 0 and reported its one case passed.
  bool Passed() const;
};

// Starts every case at once, each in a child process, and waits for all of them. A child still
// running after the timeout is killed.
std::vector<TChildOutcome> RunChildCases(const std::vector<TChildCase>& cases,
                                         int timeoutSeconds = 120);

// The first CPU this process may run on.
int FirstAllowedCpu();

// Runs body in a child process with user and mount namespaces of its own, in which it may
// mount a small file system without privileges and without touching the machine's mounts.
// The child's message ("" when all went well; "skip" from the body skips); nullopt when the
// system allows no such namespaces.
std::optional<std::string> InOwnMountNamespace(const std::function<std::string()>& body);

// Fills the file system that holds the folder to its last byte, with a file named "filler".
void FillFileSystem(const std::string& folder);
