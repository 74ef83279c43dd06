#pragma once

// The private folder into which a program writes resources before the shell, a browser or the
// picture loader opens them, and the one place that turns a resource's name and extension
// into the name of its file there.
//
// Every program has a folder of its own, so that two programs of the user whose schemes hold
// different resources of one name never read each other's files, while a page still finds the
// resources it names beside it under their plain names. The programs' folders sit in one
// per-user folder: $XDG_RUNTIME_DIR/quorvane when that variable names a usable folder, else
// <system temp>/quorvane-<uid>, mode 0700; an existing path there that is not a folder owned by
// the user, or that is group- or world-writable, is refused and a fresh private folder (made by
// mkdtemp beside it) takes its place for the rest of the run. In it, a program's own folder is
// <pid>-<six random characters>, mode 0700, locked for the life of the program (see
// LockNewEntry in platform/files.h). When a program makes its folder, it removes the folders
// of programs that have ended, killed ones too, whose lock nobody holds; never the folder of a
// program still running. Paths here are file-system paths (UTF-8), not scheme texts.

#include <cstddef>
#include <string>

// Messages of the private folder (byte-exact).
namespace TempDirText {
// A name in the folder is taken by something that is not a plain file of the user's alone (a
// link, a pipe, a folder, a file of another user or with a second name): it is left as it is.
inline constexpr const char* kNameTaken = "The name is taken by another kind of file";
}  // namespace TempDirText

// The program's own folder, created when missing; the same path for every call of one run,
// unless its path had to be refused and replaced. Empty when no private folder can be made;
// reason then says why (the system's reason, "No space left on device").
std::string ExtractionFolder(std::string& reason);
std::string ExtractionFolder();

// Makes the folders in <root>/quorvane, as if $XDG_RUNTIME_DIR named root (tests point it at a
// scratch folder); an empty root restores the environment's choice. Forgets the folder chosen
// so far (and lets its lock go).
void SetExtractionRoot(const std::string& root);

// Name + "." + Extension with every "/" and zero byte replaced by "_", converted from
// Windows-1251 to UTF-8: always one plain entry of the folder.
std::string ExtractionFileName(const std::string& name, const std::string& extension);

// ExtractionFolder() + "/" + ExtractionFileName(name, extension); empty when there is no
// private folder.
std::string ExtractionFilePath(const std::string& name, const std::string& extension);

// Writes the bytes as the file ExtractionFilePath(name, extension) with WritePrivateFile. Empty
// when the file holds them whole; otherwise why not, and the file is still what it was before
// (an older file of that name, or none): never to be taken for these bytes.
[[nodiscard]] std::string ExtractFile(const std::string& name, const std::string& extension,
                                      const unsigned char* data, std::size_t size);

// Creates or replaces the regular file at path with the bytes, written in blocks of 4096 to a
// temporary file beside it (platform/files.h) that then takes the name: a reader of the path
// gets the old file or the new one whole. A symbolic link, a file of another user or one with
// a second hard link is left untouched (TempDirText::kNameTaken). Empty on success; otherwise
// the reason (the system's, "No space left on device"), and the old file (or none) is left
// under the name and no temporary behind.
[[nodiscard]] std::string WritePrivateFile(const std::string& path, const unsigned char* data,
                                           std::size_t size);
