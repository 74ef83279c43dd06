/*
 * Tests the per-process extraction folder and the private file writer that resource extraction
 * relies on. Before each test the fixture points the extraction root at a scratch folder, and
 * after it clears the root, so every test works in its own tree. Setting a root again makes the
 * next ExtractionFolder call act as a later start. The folder tests check modes, the "<pid>-"
 * naming, the fallback when someone else has planted the user's folder, and the sweep of ended
 * programs' folders, using forked children as other programs. The file tests call WritePrivateFile
 * directly and, through the swappable TPosixFileCalls, make its system calls fail.
 */
#include "platform/tempdir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

unsigned Mode(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  // lstat judges a link itself rather than its target. The mask keeps the permission, setuid,
  // setgid and sticky bits and drops the file type. A failed lstat gives 0, which never equals an
  // expected mode, so a missing path fails the check.
  return st.st_mode & 07777;
}

// Sets an environment variable for the life of the object and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : Name(name) {
    // The old value is copied at once, because a later setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) Old = old;
    // A null value means the variable is to be unset for the object's life.
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (Old)
      ::setenv(Name, Old->c_str(), 1);
    else
      ::unsetenv(Name);
  }

 private:
  // Only the pointer is kept, so the caller's string must outlive the object; the tests pass
  // literals.
  const char* Name;
  std::optional<std::string> Old;
};

// The name of a program's own folder: "<pid>-" and six characters.
bool IsOwnFolderOf(const fs::path& folder, pid_t pid) {
  const std::string name = folder.filename().string();
  const std::string prefix = std::to_string(pid) + "-";
  // For pid 1234 the prefix is "1234-", so the name must be exactly 11 characters long, as in
  // "1234-aB3dEf".
  return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

class ExtractionFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetExtractionRoot(Scratch.Path().string()); }
  // An empty root returns the code to its default choice of folder, so a later test doesn't
  // inherit this scratch tree.
  void TearDown() override { SetExtractionRoot(""); }

  // The user's folder, which holds the programs' own folders.
  fs::path UserFolder() const { return Scratch.Path() / "quorvane"; }

  ScratchFolder Scratch;
};

TEST_F(ExtractionFolderTest, IsCreatedPrivateAndStaysTheSame) {
  // A umask that would take the owner's write bit away must not change the modes.
  mode_t oldMask = ::umask(0277);
  std::string folder = ExtractionFolder();
  ::umask(oldMask);
  EXPECT_EQ(fs::path(folder).parent_path(), UserFolder());
  EXPECT_TRUE(IsOwnFolderOf(folder, ::getpid())) << folder;
  EXPECT_EQ(Mode(UserFolder()), 0700u);
  EXPECT_EQ(Mode(folder), 0700u);
  // Repeated calls give the same path.
  EXPECT_EQ(ExtractionFolder(), folder);
  fs::remove(folder);
  // Removing the folder must not make the call pick a new name; it rebuilds the folder at the same
  // path.
  EXPECT_EQ(ExtractionFolder(), folder) << "a removed folder is made again under its path";
  EXPECT_TRUE(fs::is_directory(folder));
  fs::remove_all(UserFolder());
  EXPECT_EQ(ExtractionFolder(), folder) << "also when the user's folder went with it";
  EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(ExtractionFolderTest, KeepsAnExistingPrivateFolder) {
  fs::create_directory(UserFolder());
  ::chmod(UserFolder().c_str(), 0755);
  EXPECT_EQ(fs::path(ExtractionFolder()).parent_path(), UserFolder());
  EXPECT_EQ(Mode(UserFolder()), 0755u) << "a folder that only its owner can write is not changed";
}

TEST_F(ExtractionFolderTest, RefusesAPathThatOthersControl) {
  struct Case {
    const char* name;
    // plant puts something under the user folder's name. elsewhere is a separate scratch folder
    // that a link may point to.
    void (*plant)(const fs::path& path, const fs::path& elsewhere);
    // Only root may chown to another uid, so this case is skipped for other users.
    bool needsRoot = false;
  };
  const Case cases[] = {
      {"world-writable folder",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0777);
       }},
      {"group-writable folder",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0770);
       }},
      {"link to another folder",
       [](const fs::path& p, const fs::path& elsewhere) {
         fs::create_directory_symlink(elsewhere, p);
       }},
      {"plain file", [](const fs::path& p, const fs::path&) { std::ofstream(p) << "x"; }},
      {"folder of another user",
       [](const fs::path& p, const fs::path&) {
         fs::create_directory(p);
         ::chmod(p.c_str(), 0700);
         ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The skip comes before the scratch folders are made, so a skipped case creates nothing.
    if (c.needsRoot && ::geteuid() != 0) continue;
    ScratchFolder root;
    ScratchFolder elsewhere;
    SetExtractionRoot(root.Path().string());
    fs::path planted = root.Path() / "quorvane";
    c.plant(planted, elsewhere.Path());

    std::string folder = ExtractionFolder();
    ASSERT_FALSE(folder.empty());
    const fs::path userFolder = fs::path(folder).parent_path();
    // Whatever was planted is passed over. A sibling named "quorvane-" plus a suffix takes its
    // place, with mode 0700.
    EXPECT_NE(userFolder, planted);
    EXPECT_EQ(userFolder.parent_path(), root.Path());
    EXPECT_EQ(userFolder.filename().string().rfind("quorvane-", 0), 0u) << folder;
    EXPECT_EQ(Mode(userFolder), 0700u);
    EXPECT_EQ(Mode(folder), 0700u);
    EXPECT_EQ(ExtractionFolder(), folder) << "the replacement serves for the rest of the run";
    // An empty elsewhere shows that nothing was made through the planted link.
    EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
  }
}

TEST_F(ExtractionFolderTest, IsEmptyWhenNoPrivateFolderCanBeMadeAndSaysWhy) {
  // The root itself doesn't exist, so no private folder can be made under it.
  SetExtractionRoot((Scratch.Path() / "missing").string());
  std::string reason;
  EXPECT_EQ(ExtractionFolder(reason), "");
  // The reason is the system's text for ENOENT.
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(ExtractionFilePath("a", "txt"), "");
  // ExtractFile returns an empty string on success and the reason on failure, as the assert in the
  // next test relies on.
  EXPECT_EQ(ExtractFile("a", "txt", reinterpret_cast<const unsigned char*>("x"), 1),
            "No such file or directory");
}

// Two programs whose schemes hold different pictures of one name each read their own: every
// program writes into a folder of its own, also a process forked from one that has its folder.
TEST_F(ExtractionFolderTest, EveryProgramWritesIntoAFolderOfItsOwn) {
  const auto bytes = [](const char* text) { return reinterpret_cast<const unsigned char*>(text); };
  ASSERT_EQ(ExtractFile("photo", "jpg", bytes("red"), 3), "");
  const std::string folder = ExtractionFolder();
  // The child inherits the parent's cached folder. It must still get a folder of its own, under
  // the same user folder, where its "blue" photo doesn't overwrite the parent's "red" one.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::string own = ExtractionFolder();
    const bool ok = !own.empty() && own != folder && fs::path(own).parent_path() == UserFolder() &&
                    ExtractFile("photo", "jpg", bytes("blue"), 4).empty() &&
                    ReadWholeFile(own + "/photo.jpg") == "blue";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's folder";
  EXPECT_EQ(ReadWholeFile(folder + "/photo.jpg"), "red");
}

// A program's folder is locked for its life. A later start removes the folders of programs that
// have ended, a killed one's too, and only those: a running program's folder stays, and so does
// one whose lock is held (a program of another process namespace), or anything else there.
TEST_F(ExtractionFolderTest, ALaterStartRemovesTheFoldersOfEndedProgramsOnly) {
  // Children that make their folders, say where, and wait until they are killed.
  struct Program {
    pid_t Pid = -1;
    std::string Folder;
  };
  const auto start = [this]() -> Program {
    int pipeFds[2];
    // If pipe fails, the result has Pid -1 and an empty Folder, and the ASSERT_FALSE checks below
    // catch it.
    if (::pipe(pipeFds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(pipeFds[0]);
      const std::string folder =
          ExtractFile("photo", "jpg", reinterpret_cast<const unsigned char*>("x"), 1).empty()
              ? ExtractionFolder()
              : std::string();
      ::write(pipeFds[1], folder.data(), folder.size());
      ::close(pipeFds[1]);
      ::pause();
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    Program program{pid, {}};
    char buffer[512];
    // The loop reads until end-of-file, because a path may arrive in more than one chunk.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
      program.Folder.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    return program;
  };
  const auto end = [](const Program& program) {
    ::kill(program.Pid, SIGKILL);
    ::waitpid(program.Pid, nullptr, 0);
  };
  SetExtractionRoot(Scratch.Path().string());
  const Program killed = start();
  const Program running = start();
  ASSERT_FALSE(killed.Folder.empty());
  ASSERT_FALSE(running.Folder.empty());
  end(killed);

  const std::string dead = std::to_string(DeadProcessId());
  // The folders fabricated below take DeadProcessId's number as their pid prefix, so only
  // something other than the pid can keep them.
  const fs::path ended = UserFolder() / (dead + "-aB3dEf");
  fs::create_directory(ended);
  std::ofstream(ended / "photo.jpg") << "photo";
  // A leftover temporary inside an ended folder must go along with the folder.
  std::ofstream(ended / (".~qv" + dead + "-0.tmp")) << "half a photo";
  const fs::path locked = UserFolder() / (dead + "-LoCkEd");
  fs::create_directory(locked);
  const int lock = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
  // The flock is held on this process's open descriptor. The test expects that lock alone to keep
  // the folder, even though its pid prefix is dead.
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const std::string elsewhere = Scratch.WriteFile("elsewhere", "keep");
  const fs::path link = UserFolder() / (dead + "-LiNkEd");
  // A link with a pid-like name must be neither followed nor removed. The file at elsewhere,
  // inside its target, checks that nothing was deleted through it.
  fs::create_directory_symlink(Scratch.Path(), link);
  const fs::path file = UserFolder() / (dead + "-FiLeEe");
  std::ofstream(file) << "a file";
  // A name that doesn't fit the "<pid>-" pattern is left alone.
  const fs::path other = UserFolder() / "notes";
  fs::create_directory(other);

  // A later start: the first folder this program makes.
  SetExtractionRoot(Scratch.Path().string());
  const std::string own = ExtractionFolder();
  EXPECT_FALSE(fs::exists(killed.Folder)) << "a killed program's";
  EXPECT_FALSE(fs::exists(ended)) << "an ended program's, with what it held";
  EXPECT_TRUE(fs::exists(fs::path(running.Folder) / "photo.jpg")) << "a running program's";
  EXPECT_TRUE(fs::exists(locked)) << "a locked one";
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_EQ(ReadWholeFile(elsewhere), "keep");
  EXPECT_TRUE(fs::exists(own));

  // Once they end, their folders go with the next start.
  end(running);
  ::close(lock);
  // After the running child is killed and the lock is released, the next start removes both of
  // their folders.
  SetExtractionRoot(Scratch.Path().string());
  ExtractionFolder();
  EXPECT_FALSE(fs::exists(running.Folder));
  EXPECT_FALSE(fs::exists(locked));
  // own belongs to this still-running process, so the sweep of a new root keeps it.
  EXPECT_TRUE(fs::exists(own)) << "this program's own, of an earlier root, while it runs";
}

TEST(ExtractionFolderEnvironmentTest, PrefersTheRuntimeFolderThenTheSystemTemp) {
  ScratchFolder runtime;
  ScratchFolder temp;
  ScopedEnv tmpdir("TMPDIR", temp.Path().c_str());
  const std::string uidLeaf = "quorvane-" + std::to_string(::geteuid());
  {
    ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.Path().c_str());
    SetExtractionRoot("");
    // A usable XDG_RUNTIME_DIR is used directly, with a plain "quorvane" user folder.
    EXPECT_EQ(fs::path(ExtractionFolder()).parent_path(), runtime.Path() / "quorvane");
  }
  for (const char* unusable :
       {static_cast<const char*>(nullptr), "", "relative/dir", "/nonexistent-quorvane-runtime"}) {
    SCOPED_TRACE(unusable ? unusable : "(unset)");
    ScopedEnv xdg("XDG_RUNTIME_DIR", unusable);
    SetExtractionRoot("");
    EXPECT_EQ(fs::path(ExtractionFolder()).parent_path(), temp.Path() / uidLeaf);
  }
  // The root is cleared while TMPDIR still points at the scratch folder, so later tests don't
  // reuse the folder cached here.
  SetExtractionRoot("");
}

TEST(ExtractionFileNameTest, BuildsOnePlainEntryInUtf8) {
  struct Case {
    const char* name;
    std::string resource;
    std::string extension;
    std::string expected;
  };
  const Case cases[] = {
      {"name and extension", "logo", "gif", "logo.gif"},
      {"empty extension keeps the dot", "readme", "", "readme."},
      {"empty name", "", "txt", ".txt"},
      {"slashes in the extension", "", "/../../x", "._.._.._x"},
      {"slashes in the name", "a/b", "c/d", "a_b.c_d"},
      {"zero bytes", std::string("a\0b", 3), std::string("\0", 1), "a_b._"},
      {"Cyrillic", "\xD1\xF5\xE5\xEC\xE0", "htm", "\xD0\xA1\xD1\x85\xD0\xB5\xD0\xBC\xD0\xB0.htm"},
      {"backslash and colon stay", "a\\b", "c:d", "a\\b.c:d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExtractionFileName(c.resource, c.extension), c.expected);
  }
}

class PrivateFileTest : public ::testing::Test {
 protected:
  ScratchFolder Scratch;
};

TEST_F(PrivateFileTest, WritesAllBytesAndTruncatesAnOlderFile) {
  std::string path = Scratch.File("big.bin");
  std::string bytes(10000, '\0');
  // i*7 wraps modulo 256, so the 10000 bytes cycle through varied values, including zeros.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  ASSERT_EQ(
      WritePrivateFile(path, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()),
      "");
  EXPECT_EQ(ReadWholeFile(path), bytes);
  // The file is created with mode 0600, readable and writable by its owner only.
  EXPECT_EQ(Mode(path), 0600u);

  // A shorter write must leave nothing of the older, longer content.
  ASSERT_EQ(WritePrivateFile(path, reinterpret_cast<const unsigned char*>("abc"), 3), "");
  EXPECT_EQ(ReadWholeFile(path), "abc");
  // A null buffer with length 0 is accepted and leaves an empty file.
  ASSERT_EQ(WritePrivateFile(path, nullptr, 0), "");
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(PrivateFileTest, NeverFollowsALinkNorWritesIntoAFifo) {
  std::string target = Scratch.WriteFile("target", "keep");
  std::string link = Scratch.File("link");
  fs::create_symlink(target, link);
  // A symlink under the target name is refused with kNameTaken, and the file it points to keeps
  // its content.
  EXPECT_EQ(WritePrivateFile(link, reinterpret_cast<const unsigned char*>("x"), 1),
            TempDirText::kNameTaken);
  EXPECT_EQ(ReadWholeFile(target), "keep");

  std::string fifo = Scratch.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO is refused as well, so the write neither blocks on it nor feeds a reader.
  EXPECT_EQ(WritePrivateFile(fifo, reinterpret_cast<const unsigned char*>("x"), 1),
            TempDirText::kNameTaken);

  // An existing folder under the name is refused too.
  EXPECT_EQ(WritePrivateFile(Scratch.Path().string(), nullptr, 0), TempDirText::kNameTaken)
      << "a folder";
}

TEST_F(PrivateFileTest, LeavesAFileWithASecondHardLinkWhole) {
  // A hard link planted under the resource's name shares the content of a file elsewhere:
  // neither truncated nor overwritten.
  std::string target = Scratch.WriteFile("target", "keep");
  std::string planted = Scratch.File("planted.htm");
  // The planted name now has a link count of 2. Any write to it in place would alter target.
  fs::create_hard_link(target, planted);
  EXPECT_EQ(WritePrivateFile(planted, reinterpret_cast<const unsigned char*>("x"), 1),
            TempDirText::kNameTaken);
  EXPECT_EQ(ReadWholeFile(target), "keep");
}

TEST_F(PrivateFileTest, ReplacesTheFileWholeUnderTheEyesOfAnotherProgram) {
  // Two programs of the user extract the same picture at the same time and read it back, as
  // two exports do: every read finds the whole picture, and no temporary stays behind.
  const std::string path = Scratch.File("photo.jpg");
  // 1.5 MiB is large enough that a write done in place could be seen half done. The i/4096 term
  // keeps the byte pattern from repeating every 256 bytes.
  std::string bytes(1536 * 1024, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 4096);
  constexpr int kRounds = 100;
  pid_t children[2];
  for (pid_t& child : children) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int failures = 0;
      for (int round = 0; round < kRounds; ++round) {
        // Each of the two children writes and then reads back 100 times. A read that ever differs
        // from bytes would expose a partly written or mixed file.
        if (!WritePrivateFile(path, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size())
                 .empty() ||
            ReadWholeFile(path) != bytes)
          ++failures;
      }
      ::_exit(failures > 100 ? 100 : failures);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes or reads of one program";
  }
  // Every read being whole means each write replaces the file in one step. The listing below shows
  // that no temporary of either child remains.
  EXPECT_EQ(ReadWholeFile(path), bytes);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(Scratch.Path()))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"photo.jpg"});
}

// A write that fails says why, keeps the file written before and leaves no temporary.
TEST_F(PrivateFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
  struct Row {
    const char* Name;
    void (*Break)(TPosixFileCalls& calls);
    std::string Reason;
  };
  const Row rows[] = {
      {"a full disk",
       [](TPosixFileCalls& calls) {
         // errno is set before returning -1, because the writer reports the reason from errno.
         calls.Write = [](int, const void*, std::size_t) -> ssize_t {
           errno = ENOSPC;
           return -1;
         };
       },
       "No space left on device"},
      {"a write that stores nothing",
       [](TPosixFileCalls& calls) {
         // A write that stores 0 bytes would otherwise loop forever. The expected text shows that
         // it is reported as EIO.
         calls.Write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
       },
       "Input/output error"},
      {"a close that reports a lost write",
       [](TPosixFileCalls& calls) {
         // The stub really closes the descriptor, so no file stays open, and then reports a lost
         // write.
         calls.Close = [](int fd) {
           ::close(fd);
           errno = EIO;
           return -1;
         };
       },
       "Input/output error"},
      {"a refused rename",
       [](TPosixFileCalls& calls) {
         // The refused rename is the last step, after the temporary has been written and closed.
         // The old file must survive it and the temporary must be removed.
         calls.Rename = [](const char*, const char*) {
           errno = EROFS;
           return -1;
         };
       },
       "Read-only file system"},
  };
  const std::string path = Scratch.File("a.gif");
  ASSERT_EQ(WritePrivateFile(path, reinterpret_cast<const unsigned char*>("GIF89a"), 6), "");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // PosixFileCalls gives the live table by reference, so the stub takes effect for the next
    // write only, until it is restored.
    row.Break(PosixFileCalls());
    EXPECT_EQ(WritePrivateFile(path, reinterpret_cast<const unsigned char*>("GIF87a"), 6),
              row.Reason);
    // The calls are restored before the checks, so the reads below use the real calls.
    RestorePosixFileCalls();
    EXPECT_EQ(ReadWholeFile(path), "GIF89a");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Scratch.Path()))
      names.push_back(entry.path().filename().string());
    // The listing holds only a.gif, so the failed write left no temporary behind.
    EXPECT_EQ(names, std::vector<std::string>{"a.gif"});
  }
}

}  // namespace
