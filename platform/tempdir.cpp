#include "platform/tempdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

constexpr const char* kFolderLeaf = "quorvane";
constexpr std::size_t kBlockSize = 4096;
// mkdtemp's random part of a program's folder name, after "<pid>-".
constexpr std::size_t kRandomLength = 6;

struct ExtractionState {
  std::string Root;    // test root in place of $XDG_RUNTIME_DIR; empty: the environment
  std::string Folder;  // the program's own folder; empty until the first call
  pid_t Owner = 0;     // the process it belongs to: a forked child is another program
  int Lock = -1;       // a descriptor of the folder, holding its lock for the program's life
};

ExtractionState& State() {
  static ExtractionState state;
  return state;
}

void Forget(ExtractionState& state) {
  if (state.Lock >= 0) ::close(state.Lock);
  state.Lock = -1;
  state.Folder.clear();
  state.Owner = 0;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute path of a folder that this user may create entries in.
bool IsUsableBase(const char* path) {
  if (!path || path[0] != '/') return false;
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) && ::access(path, W_OK | X_OK) == 0;
}

// A real folder (not a link to one) of this user that nobody else may write into.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (st.st_mode & S_IRWXU) == S_IRWXU;
}

// Creates the folder with mode 0700 when it is missing; true when the path is then private.
// False with error set otherwise.
bool MakeOrVerify(const std::string& path, int& error) {
  if (::mkdir(path.c_str(), S_IRWXU) == 0) {
    // mkdir applies the umask; the mode must be exactly 0700 whatever the umask is.
    ::chmod(path.c_str(), S_IRWXU);
  } else if (errno != EEXIST) {
    error = errno;
    return false;
  }
  if (IsPrivateFolder(path)) return true;
  error = EACCES;
  return false;
}

// A new private folder with an unpredictable name: prefix followed by six random characters.
std::string MakeUniqueFolder(const std::string& prefix, int& error) {
  std::string pattern = prefix + std::string(kRandomLength, 'X');
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    error = errno;
    return {};
  }
  std::string path = buffer.data();
  ::chmod(path.c_str(), S_IRWXU);
  if (IsPrivateFolder(path)) return path;
  error = EACCES;
  return {};
}

std::string SystemTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return WithoutTrailingSlashes(IsUsableBase(tmp) ? tmp : "/tmp");
}

// The per-user folder that holds the programs' folders.
std::string ChooseUserFolder(const ExtractionState& state, int& error) {
  const std::string uidLeaf = std::string(kFolderLeaf) + "-" + std::to_string(::geteuid());
  std::string base;
  std::string leaf = kFolderLeaf;
  if (!state.Root.empty()) {
    base = WithoutTrailingSlashes(state.Root);
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsUsableBase(runtime)) {
    base = WithoutTrailingSlashes(runtime);
  } else {
    base = SystemTempFolder();
    leaf = uidLeaf;
  }
  if (MakeOrVerify(base + "/" + leaf, error)) return base + "/" + leaf;
  std::string fresh = MakeUniqueFolder(base + "/" + leaf + "-", error);
  if (fresh.empty() && state.Root.empty())
    fresh = MakeUniqueFolder(SystemTempFolder() + "/" + uidLeaf + "-", error);
  return fresh;
}

// "<pid>-<six characters>": the folder of a program, with the id of its process.
bool IsProgramFolderName(const std::string& name, long& pid) {
  const std::size_t dash = name.find('-');
  if (dash == std::string::npos || dash == 0 || dash > 9 || name.size() != dash + 1 + kRandomLength)
    return false;
  long value = 0;
  for (std::size_t i = 0; i < dash; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + (name[i] - '0');
  }
  pid = value;
  return value > 0;
}

// Removes what a folder holds (a program's files and temporaries; nothing makes folders in
// it). The names are read first and removed after, so that no removal hides an entry from the
// reading.
void RemoveEntries(int folderFd) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) ::unlinkat(folderFd, name.c_str(), 0);
}

// Removes the folders of programs that have ended and whose lock nobody holds, each while its
// lock is held: a program of another process namespace, which the process test cannot see,
// keeps its folder by its lock.
void RemoveEndedProgramsFolders(const std::string& userFolder) {
  DIR* dir = ::opendir(userFolder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  const pid_t self = ::getpid();
  std::vector<std::string> ended;
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    const std::string name = entry->d_name;
    if (IsProgramFolderName(name, pid) && pid != self && ProcessHasEnded(pid))
      ended.push_back(name);
  }
  for (const std::string& name : ended) {
    const int lock = LockAbandonedEntry(dirFd, name, true);
    if (lock < 0) continue;
    RemoveEntries(lock);
    ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
    ::close(lock);
  }
  ::closedir(dir);
}

// Opens a folder just made at path and takes its lock: the descriptor, or -1 (with error set
// when the system refused; 0 when another program's cleanup took the folder meanwhile).
int LockOwnFolder(const std::string& path, int& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (LockNewEntry(fd, path)) return fd;
  ::close(fd);
  error = 0;
  return -1;
}

// Makes the program's own folder in the user's folder, after removing those of ended programs.
bool MakeOwnFolder(ExtractionState& state, int& error) {
  const std::string userFolder = ChooseUserFolder(state, error);
  if (userFolder.empty()) return false;
  RemoveEndedProgramsFolders(userFolder);
  const std::string prefix = userFolder + "/" + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string folder = MakeUniqueFolder(prefix, error);
    if (folder.empty()) return false;
    const int lock = LockOwnFolder(folder, error);
    if (lock >= 0) {
      state.Folder = folder;
      state.Lock = lock;
      state.Owner = ::getpid();
      return true;
    }
    if (error != 0) {
      ::rmdir(folder.c_str());
      return false;
    }
  }
  error = EEXIST;
  return false;
}

// The program's folder is still there under its path, locked by the program.
bool StillHeld(const ExtractionState& state) {
  if (state.Folder.empty() || state.Owner != ::getpid()) return false;
  struct stat held {};
  struct stat named {};
  return ::fstat(state.Lock, &held) == 0 && ::lstat(state.Folder.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The program's folder has been removed (a cleaner of the temporary folder): it is made again
// under the same path, unless something else has taken the path meanwhile.
bool MakeAgain(ExtractionState& state, int& error) {
  if (state.Folder.empty() || state.Owner != ::getpid()) return false;
  const std::string userFolder = state.Folder.substr(0, state.Folder.rfind('/'));
  if (!MakeOrVerify(userFolder, error)) return false;
  if (::mkdir(state.Folder.c_str(), S_IRWXU) != 0) return false;
  ::chmod(state.Folder.c_str(), S_IRWXU);
  const int lock = LockOwnFolder(state.Folder, error);
  if (lock < 0) return false;
  ::close(state.Lock);
  state.Lock = lock;
  return true;
}

}  // namespace

std::string ExtractionFolder(std::string& reason) {
  ExtractionState& state = State();
  if (StillHeld(state)) return state.Folder;
  int error = 0;
  if (MakeAgain(state, error)) return state.Folder;
  Forget(state);
  if (MakeOwnFolder(state, error)) return state.Folder;
  reason = FileErrorReason(error != 0 ? error : EACCES);
  return {};
}

std::string ExtractionFolder() {
  std::string reason;
  return ExtractionFolder(reason);
}

void SetExtractionRoot(const std::string& root) {
  Forget(State());
  State().Root = root;
}

std::string ExtractionFileName(const std::string& name, const std::string& extension) {
  std::string fileName = name + "." + extension;
  std::replace_if(
      fileName.begin(), fileName.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
  return Cp1251ToUtf8(fileName);
}

std::string ExtractionFilePath(const std::string& name, const std::string& extension) {
  std::string folder = ExtractionFolder();
  if (folder.empty()) return {};
  return folder + "/" + ExtractionFileName(name, extension);
}

std::string ExtractFile(const std::string& name, const std::string& extension,
                        const unsigned char* data, std::size_t size) {
  std::string reason;
  const std::string folder = ExtractionFolder(reason);
  if (folder.empty()) return reason;
  return WritePrivateFile(folder + "/" + ExtractionFileName(name, extension), data, size);
}

std::string WritePrivateFile(const std::string& path, const unsigned char* data, std::size_t size) {
  // The pop-ups and the spreadsheet read these files while they may be written again: the
  // bytes go to a new file beside the old one, which takes the name only once it is complete,
  // so a reader finds the old file or the new one, never a part of either.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return FileErrorReason(EINVAL);
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  // Only a regular file of this user with no other name is replaced: a link, a pipe, a folder
  // or a file that shares its content with another name stays as it is. A file that another
  // program replaced between the look-up and the reading of its status counts no name at all.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink > 1)
      return TempDirText::kNameTaken;
  } else if (errno != ENOENT) {
    return FileErrorReason(errno);
  }
  std::string temporary;
  const int fd = CreateLockedTemporary(folder, S_IRUSR | S_IWUSR, temporary);
  if (fd < 0) return FileErrorReason(errno);
  // The lock lives as long as this second descriptor, past the checked close of the first.
  const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  int error = lock >= 0 ? 0 : errno;
  const TPosixFileCalls& calls = PosixFileCalls();
  std::size_t offset = 0;
  while (error == 0 && offset < size) {
    const std::size_t block = std::min(kBlockSize, size - offset);
    const ssize_t n = calls.Write(fd, data + offset, block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      error = errno;
    else if (n == 0)
      error = EIO;
    else
      offset += static_cast<std::size_t>(n);
  }
  if (calls.Close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && calls.Rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary.c_str());
  if (lock >= 0) ::close(lock);
  return error == 0 ? std::string() : FileErrorReason(error);
}
