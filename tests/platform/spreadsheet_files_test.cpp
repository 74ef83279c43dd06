// Files the spreadsheet writes: where, with which mode, and what a failure says.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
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
#include "platform/picturesize.h"
#include "platform/spreadsheet.h"
#include "tests/platform/spreadsheet_support.h"
#include "tests/support/picture_support.h"
#include "tests/support/processes.h"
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

  // "accepted", or "rejected" and the message that came with the rejection, followed by
  // " | <cause>: <its reason>" when the rejection names the argument that caused it.
  std::string Execute(const std::string& command) {
    if (Conv.ExecuteMacro(command, false)) return "accepted";
    if (!Conv.Refused()) return "not sent";
    const TDdeRejection& said = Conv.Refusal();
    std::string answer = "rejected: " + said.Message;
    if (!said.Cause.empty()) answer += " | " + said.Cause + ": " + said.CauseReason;
    return answer;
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

// A picture the writer cannot store fails the save: the rejection names the picture as it was
// placed and why, an existing file stays as it was and nothing is left behind. (A fill byte
// before a JPEG's first marker is valid, and the picture decodes, but the writer's own reading
// of its size does not find it.)
TEST(SpreadsheetFiles, APictureTheWriterCannotStoreFailsTheSaveAndIsNamed) {
  struct Row {
    const char* Name;
    std::string Command;
    std::string File;  // "%d" the documents folder
  };
  const Row rows[] = {
      {"saved over a workbook", "[SAVE.AS(\"%d/offer.xlsx\")]", "%d/offer.xlsx"},
      {"handed to the user", "[APP.ACTIVATE]", "%d/Book2 2026-12-10.xlsx"},
  };
  std::string odd = Jpeg(8, 6);
  odd.insert(2, 1, '\xFF');
  ASSERT_TRUE(DecodePictureSize(odd));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    ScratchDocuments documents;
    ScratchFolder pictures;
    const std::string good = pictures.WriteFile("good.jpg", Jpeg(8, 6));
    const std::string photo = pictures.WriteFile("photo.jpg", odd);
    documents.Folder.WriteFile("offer.xlsx", "old");
    const auto fill = [&](std::string text) {
      for (std::size_t at; (at = text.find("%d")) != std::string::npos;)
        text.replace(at, 2, documents.Folder.Path().string());
      return text;
    };
    Conversation conv(documents.Service);
    ASSERT_EQ(conv.Execute("[NEW(1)][INSERT.PICTURE(\"" + good +
                           "\")][SELECT(\"R2C1\")]"
                           "[INSERT.PICTURE(\"" +
                           photo + "\")]"),
              "accepted");
    EXPECT_EQ(conv.Execute(fill(row.Command)),
              fill("rejected: Unable to save \"" + row.File +
                   "\": Couldn't read image dimensions or DPI. | " + photo +
                   ": Couldn't read image dimensions or DPI."));
    EXPECT_EQ(FileNames(documents.Folder.Path()), std::vector<std::string>{"offer.xlsx"});
    EXPECT_EQ(ReadWholeFile(documents.Folder.File("offer.xlsx")), "old");
  }
}

// A photo in a thousand rows reaches the writer once: the save needs one descriptor for it,
// not one a row, and the file holds the photo once, placed at every row under its name.
TEST(SpreadsheetFiles, APhotoInAThousandRowsIsWrittenOnceWithOneDescriptor) {
  ScratchFolder scratch;
  const std::string photo = scratch.WriteFile("photo.jpg", Jpeg(64, 48, {.Busy = true}));
  TSpreadsheetService service;
  std::string commands = "[NEW(1)]";
  for (int row = 1; row <= 1000; ++row)
    commands += "[SELECT(\"R" + std::to_string(row) + "C1\")][INSERT.PICTURE(\"" + photo + "\")]";
  ASSERT_TRUE(Exec(service, commands));
  const std::string book = scratch.File("photos.xlsx");
  {
    // Room for the save's own descriptors and the writer's scratch files beside those open now.
    std::size_t open = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      ++open;
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit few = previous;
    few.rlim_cur = open + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    const bool saved = Exec(service, "[SAVE.AS(\"" + book + "\")]");
    ::setrlimit(RLIMIT_NOFILE, &previous);
    ASSERT_TRUE(saved);
  }
  const std::string dump = scratch.File("dump.txt");
  const std::string command = "/usr/bin/python3 " QUORVANE_SOURCE_DIR
                              "/tests/platform/xlsx_dump.py '" +
                              book + "' > '" + dump + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadWholeFile(dump);
  const std::string facts = ReadWholeFile(dump);
  EXPECT_NE(facts.find("\nmedia 1\npictures 1000 photo.jpg\n"), std::string::npos) << facts;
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
    FillFileSystem(full);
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

// A disk with room for a workbook but not for its photo (a nearly full USB stick): the save
// fails saying why and naming the photo, the workbook that was there stays as it was, and
// nothing of the save is left on the disk; a workbook without the photo is written there.
TEST(SpreadsheetFiles, ADiskWithoutRoomForAPhotoFailsTheSaveNamingThePhoto) {
  ScratchFolder scratch;
  const std::string stick = scratch.File("stick");
  std::filesystem::create_directory(stick);
  const std::string photo =
      scratch.WriteFile("photo.jpg", Jpeg(1600, 1200, {.FullColour = true, .Busy = true}));
  const std::optional<std::string> failure = InOwnMountNamespace([&]() -> std::string {
    if (::mount("tmpfs", stick.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
      return "skip";
    if (ReadWholeFile(photo).size() <= 256 * 1024) return "the photo fits the disk";
    const std::string offer = stick + "/offer.xlsx";
    {
      std::FILE* old = std::fopen(offer.c_str(), "w");
      std::fputs("old", old);
      std::fclose(old);
    }
    TSpreadsheetService service;
    Conversation conv(service);
    const std::string placed =
        conv.Execute("[NEW(1)][FORMULA(\"Offer\")][SELECT(\"R2C1\")][INSERT.PICTURE(\"" + photo +
                     "\")][SELECT(\"R3C1\")][INSERT.PICTURE(\"" + photo + "\")]");
    if (placed != "accepted") return "not placed: " + placed;
    const std::string saved = conv.Execute("[SAVE.AS(\"" + offer + "\")]");
    const std::string expected = "rejected: Unable to save \"" + offer +
                                 "\": No space left on device | " + photo +
                                 ": No space left on device";
    if (saved != expected) return "the save answered " + saved;
    if (ReadWholeFile(offer) != "old") return "the old workbook is gone";
    if (FileNames(stick) != std::vector<std::string>{"offer.xlsx"}) return "left behind";
    const std::string plain =
        conv.Execute("[NEW(1)][FORMULA(\"Offer\")][SAVE.AS(\"" + stick + "/plain.xlsx\")]");
    if (plain != "accepted") return "no room for a workbook: " + plain;
    return {};
  });
  if (!failure) GTEST_SKIP() << "no user and mount namespaces to mount a small file system in";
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
