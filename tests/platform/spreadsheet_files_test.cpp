// Files the spreadsheet writes: where, with which mode, and what a failure says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cp1251.h"
#include "platform/files.h"
#include "platform/spreadsheet.h"
#include "tests/platform/spreadsheet_support.h"
#include "tests/support/test_paths.h"

namespace {

// The service reached through a conversation, as the client reaches it, so that a rejected
// text's message shows.
class Conversation {
 public:
  explicit Conversation(TSpreadsheetService& service) : Service(service) {
    RegisterDdeService(kName, &service);
    Conv.SetLink(kName, "System");
    Conv.OpenLink();
  }
  ~Conversation() { UnregisterDdeService(&Service); }

  // "accepted", or "rejected" and the message that came with the rejection.
  std::string Execute(const std::string& command) {
    if (Conv.ExecuteMacro(command, false)) return "accepted";
    return Conv.Refused() ? "rejected: " + Conv.Refusal().Message : "not sent";
  }

 private:
  static constexpr const char* kName = "SpreadsheetFiles";
  TSpreadsheetService& Service;
  TDdeClientConv Conv;
};

// Opens fail with EACCES in the folder named here, as in a documents folder that may not be
// written (which does not bind the superuser).
std::string refusedFolder;

void RefuseOpensIn(const std::string& folder) {
  refusedFolder = folder + "/";
  PosixFileCalls().Open = [](const char* path, int flags, mode_t mode) {
    if (std::string_view(path).substr(0, refusedFolder.size()) == refusedFolder) {
      errno = EACCES;
      return -1;
    }
    return ::open(path, flags, mode);
  };
}

struct RestoredFileCalls {
  ~RestoredFileCalls() { RestorePosixFileCalls(); }
};

std::chrono::year_month_day TenthOfDecember() {
  return std::chrono::year_month_day(std::chrono::year(2026) / 12 / 10);
}

// A spreadsheet whose documents folder is a scratch folder, on the 10th of December 2026.
struct ScratchDocuments {
  ScratchDocuments() {
    Desktop.Documents = Folder.Path().string();
    Service.Today = TenthOfDecember;
  }
  ScratchFolder Folder;
  RecordingDesktop Desktop;
  TSpreadsheetService Service;
};

// A workbook that cannot be written: the user reads its full path and the reason in the one
// message the command is rejected with, nothing is left behind, and a documents folder that
// cannot take the file leaves it to the home folder. APP.ACTIVATE closes the workbook either
// way (nothing here shows it); a FILE.CLOSE that cannot save keeps it.
TEST(SpreadsheetFiles, AWorkbookThatCannotBeWrittenSaysWhereAndWhy) {
  enum TFault { None, DocumentsRefused, EveryFolderRefused, DiskFull };
  struct Row {
    const char* Name;
    std::string Command;
    bool DocumentsExist = true;
    bool HomeExists = true;
    TFault Fault = None;
    std::string Answer;   // "%d" stands for the documents folder, "%s" for the scratch folder
    std::string Written;  // the file written, "" none
    std::size_t BooksAfter = 1;
  };
  const Row rows[] = {
      {"documents folder missing, home there", "[APP.ACTIVATE]", false, true, None, "accepted",
       "home/Book2 2026-12-10.xlsx"},
      {"documents folder refused, home there", "[APP.ACTIVATE]", true, true, DocumentsRefused,
       "accepted", "home/Book2 2026-12-10.xlsx"},
      {"documents and home folders missing", "[APP.ACTIVATE]", false, false, None,
       "rejected: Unable to save \"%d/Book2 2026-12-10.xlsx\": No such file or directory", ""},
      {"every folder refused", "[APP.ACTIVATE]", true, true, EveryFolderRefused,
       "rejected: Unable to save \"%d/Book2 2026-12-10.xlsx\": Permission denied", ""},
      {"a full disk", "[APP.ACTIVATE]", true, true, DiskFull,
       "rejected: Unable to save \"%d/Book2 2026-12-10.xlsx\": No space left on device", ""},
      {"close with saving, no folder", "[FILE.CLOSE(TRUE)]", false, false, None,
       "rejected: Unable to save \"%d/Book2 2026-12-10.xlsx\": No such file or directory", "", 2},
      {"save as into a missing folder", "[SAVE.AS(\"%s/gone/offer.xlsx\")]", true, true, None,
       "rejected: Unable to save \"%s/gone/offer.xlsx\": No such file or directory", "", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    RestoredFileCalls restore;
    ScratchFolder scratch;
    const std::string documents = scratch.File("documents");
    const std::string home = scratch.File("home");
    if (row.DocumentsExist) std::filesystem::create_directory(documents);
    if (row.HomeExists) std::filesystem::create_directory(home);
    RecordingDesktop desktop;
    TSpreadsheetService service;
    service.DocumentsFolder = documents;
    service.HomeFolder = home;
    service.Today = TenthOfDecember;
    Conversation conv(service);
    ASSERT_EQ(conv.Execute("[NEW(1)][FORMULA(\"kept\")]"), "accepted");
    if (row.Fault == DocumentsRefused) RefuseOpensIn(documents);
    if (row.Fault == EveryFolderRefused) RefuseOpensIn(scratch.Path().string());
    if (row.Fault == DiskFull) {
      // The disk says it is full when the written workbook is synced.
      PosixFileCalls().Fsync = [](int) {
        errno = ENOSPC;
        return -1;
      };
    }
    const auto fill = [&](std::string text) {
      for (const auto& [mark, folder] :
           {std::pair{"%d", documents}, {"%s", scratch.Path().string()}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
          text.replace(at, 2, folder);
      return text;
    };
    EXPECT_EQ(conv.Execute(fill(row.Command)), fill(row.Answer));
    RestorePosixFileCalls();
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path())) {
      if (!entry.is_directory())
        files.push_back(std::filesystem::relative(entry.path(), scratch.Path()).string());
    }
    EXPECT_EQ(files, row.Written.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{row.Written});
    EXPECT_EQ(desktop.Opened.size(), row.Written.empty() ? 0u : 1u);
    EXPECT_EQ(service.Workbooks().size(), row.BooksAfter);
    if (row.BooksAfter == 2) {
      EXPECT_EQ(ValueOf(*service.ActiveWorkbook(), 1, 1), "t:kept");
    }
  }
}

// A workbook left for the user gets the mode of any new document (0666 less the umask); one
// saved over an existing file keeps that file's mode.
TEST(SpreadsheetFiles, WorkbooksHaveTheModesOfTheUsersDocuments) {
  struct Row {
    const char* Name;
    mode_t Umask;
    mode_t Existing;  // SAVE.AS over a file of this mode; 0: APP.ACTIVATE of a new file
    mode_t Mode;
  };
  const Row rows[] = {
      {"a new workbook under umask 022", 022, 0, 0644},
      {"a new workbook under umask 002", 002, 0, 0664},
      {"saved over a private file", 022, 0600, 0600},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    ScratchDocuments documents;
    const mode_t previous = ::umask(row.Umask);
    std::string path = documents.Folder.File("Offer 2026-12-10.xlsx");
    if (row.Existing != 0) {
      documents.Folder.WriteFile("Offer 2026-12-10.xlsx", "old");
      ::chmod(path.c_str(), row.Existing);
      EXPECT_TRUE(Exec(documents.Service, "[NEW(1)][SAVE.AS(\"" + path + "\")]"));
    } else {
      EXPECT_TRUE(Exec(documents.Service, "[NEW(1)][SUMMARY.INFO(\"Offer\")][APP.ACTIVATE]"));
    }
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.Mode);
    EXPECT_EQ(FileNames(documents.Folder.Path()),
              std::vector<std::string>{"Offer 2026-12-10.xlsx"});
  }
}

// An export killed while it wrote leaves its temporary file; the next export into that folder
// removes it, but not the temporary of a save that is still running.
TEST(SpreadsheetFiles, TheNextExportRemovesTheTemporaryOfAKilledOne) {
  ScratchDocuments documents;
  const std::string dead = ".~qv" + std::to_string(DeadProcessId()) + "-0.tmp";
  const std::string alive = ".~qv" + std::to_string(::getppid()) + "-0.tmp";
  documents.Folder.WriteFile(dead, "half a workbook");
  documents.Folder.WriteFile(alive, "a workbook being written");
  ASSERT_TRUE(Exec(documents.Service, "[NEW(1)][SUMMARY.INFO(\"Offer\")][APP.ACTIVATE]"));
  EXPECT_EQ(FileNames(documents.Folder.Path()),
            (std::vector<std::string>{alive, "Offer 2026-12-10.xlsx"}));
}

// A new workbook that cannot be written is named by the file it was being made as: the first
// name of the day belongs to an earlier workbook, which is whole and stays so.
TEST(SpreadsheetFiles, AFailedNewWorkbookNamesTheFileItWasMaking) {
  RestoredFileCalls restore;
  ScratchDocuments documents;
  documents.Service.HomeFolder = documents.Folder.Path().string();
  const std::string earlier = documents.Folder.WriteFile("Offer 2026-12-10.xlsx", "earlier");
  documents.Folder.WriteFile("Offer 2026-12-10 (2).xlsx", "earlier too");
  Conversation conv(documents.Service);
  PosixFileCalls().Fsync = [](int) {
    errno = ENOSPC;
    return -1;
  };
  EXPECT_EQ(conv.Execute("[NEW(1)][SUMMARY.INFO(\"Offer\")][APP.ACTIVATE]"),
            "rejected: Unable to save \"" + documents.Folder.File("Offer 2026-12-10 (3).xlsx") +
                "\": No space left on device");
  RestorePosixFileCalls();
  EXPECT_EQ(ReadWholeFile(earlier), "earlier");
  EXPECT_EQ(FileNames(documents.Folder.Path()),
            (std::vector<std::string>{"Offer 2026-12-10 (2).xlsx", "Offer 2026-12-10.xlsx"}));
}

// Runs body in a child process with user and mount namespaces of its own, in which it may
// mount a small file system without privileges and without touching the machine's mounts.
// The child's message ("" when all went well); nullopt when the system allows no such
// namespaces.
std::optional<std::string> InOwnMountNamespace(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "no pipe";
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
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) ::_exit(77);
    write("/proc/self/setgroups", "deny");
    if (!write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
      ::_exit(77);
    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    std::string message;
    try {
      message = body();
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (message.empty()) ::_exit(0);
    ::write(pipeFds[1], message.data(), message.size());
    ::_exit(message == "skip" ? 77 : 1);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return "the child died";
  if (WEXITSTATUS(status) == 77) return std::nullopt;
  return WEXITSTATUS(status) == 0 ? std::string() : message;
}

// The workbook goes straight into the folder it is saved to: neither a missing nor a full
// system temporary folder stops an export, a full disk where the workbook goes is said about
// the workbook's file, and nothing of the export is left in either folder.
TEST(SpreadsheetFiles, AnExportNeedsNothingOfTheSystemsTemporaryFolder) {
  ScratchFolder scratch;
  const std::string documents = scratch.File("documents");
  const std::string full = scratch.File("full");
  std::filesystem::create_directory(documents);
  std::filesystem::create_directory(full);
  const std::optional<std::string> failure = InOwnMountNamespace([&]() -> std::string {
    if (::mount("tmpfs", full.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
      return "skip";
    {
      // Filled to the last byte.
      const int fd = ::open((full + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      const std::string block(4096, 'x');
      while (::write(fd, block.data(), block.size()) > 0) {
      }
      ::write(fd, block.data(), 1);
      ::close(fd);
    }
    TWorkbook book("Book1");
    book.CellAt(1, 1) = TSheetCell{TSheetCellKind::Text, 0, "Offer", 0};
    book.CellAt(2, 1) = TSheetCell{TSheetCellKind::Number, 12.5, {}, 0};
    for (const std::string& tmp : {scratch.File("missing"), full}) {
      ::setenv("TMPDIR", tmp.c_str(), 1);
      const std::string path = SaveWorkbookAsNewXlsx(book, documents, "Offer");
      if (ReadWholeFile(path).substr(0, 2) != "PK") return "no workbook with TMPDIR " + tmp;
      std::filesystem::remove(path);
    }
    try {
      SaveWorkbookAsXlsx(book, full + "/offer.xlsx");
      return "a workbook written on a full disk";
    } catch (const ESaveError& e) {
      if (e.what() != "Unable to save \"" + full + "/offer.xlsx\": No space left on device")
        return std::string("the wrong message: ") + e.what();
    }
    if (FileNames(full) != std::vector<std::string>{"filler"}) return "left behind on the disk";
    if (!FileNames(documents).empty()) return "left behind in the documents";
    return {};
  });
  if (!failure) GTEST_SKIP() << "no user and mount namespaces to mount a full file system in";
  EXPECT_EQ(*failure, "");
}

// SAVE.AS takes every name the folder can hold, and a name that is a link (also a dangling
// one) writes the file the link names and keeps the link.
TEST(SpreadsheetFiles, SaveAsTakesTheLongestNameAndWritesThroughALink) {
  ScratchFolder scratch;
  TSpreadsheetService service;
  const std::string longest = scratch.File(std::string(250, 'o') + ".xlsx");
  EXPECT_TRUE(Exec(service, "[NEW(1)][SAVE.AS(\"" + Utf8ToCp1251(longest) + "\")]"));
  EXPECT_TRUE(std::filesystem::is_regular_file(longest));
  const std::string link = scratch.File("link.xlsx");
  std::filesystem::create_symlink("named.xlsx", link);
  EXPECT_TRUE(Exec(service, "[NEW(1)][SAVE.AS(\"" + link + "\")]"));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.File("named.xlsx")));
  EXPECT_EQ(FileNames(scratch.Path()).size(), 3u) << "no temporary is left";
}

}  // namespace
