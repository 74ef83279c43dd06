// The .xlsx files of the spreadsheet service: a workbook written with libxlsxwriter straight
// into the temporary of a whole-file save (TFileSave), which then takes the file's name.

#include "platform/spreadsheet.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/cp1251.h"
#include "platform/files.h"

namespace {

// The standard 56-colour palette, indexes 1 to 56.
constexpr std::uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Cell texts in the file: UTF-8 (the writer itself escapes the control characters that XML
// cannot carry).
std::string FileText(const std::string& text) {
  return Cp1251ToUtf8(text);
}

lxw_format* MakeFormat(lxw_workbook* workbook, const TSheetFormat& look) {
  lxw_format* format = workbook_add_format(workbook);
  if (!look.FontName.empty()) format_set_font_name(format, FileText(look.FontName).c_str());
  if (look.FontSize > 0) format_set_font_size(format, look.FontSize);
  if (look.Bold) format_set_bold(format);
  if (look.Italic) format_set_italic(format);
  if (look.Underline) format_set_underline(format, LXW_UNDERLINE_SINGLE);
  if (look.Strike) format_set_font_strikeout(format);
  if (look.FontColor > 0) format_set_font_color(format, kPalette[look.FontColor - 1]);
  if (!look.NumberFormat.empty())
    format_set_num_format(format, FileText(look.NumberFormat).c_str());
  static constexpr std::uint8_t kHorizontal[] = {
      LXW_ALIGN_NONE, LXW_ALIGN_LEFT,    LXW_ALIGN_CENTER,        LXW_ALIGN_RIGHT,
      LXW_ALIGN_FILL, LXW_ALIGN_JUSTIFY, LXW_ALIGN_CENTER_ACROSS,
  };
  static constexpr std::uint8_t kVertical[] = {LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                               LXW_ALIGN_VERTICAL_BOTTOM,
                                               LXW_ALIGN_VERTICAL_JUSTIFY};
  if (look.HAlign > 1) format_set_align(format, kHorizontal[look.HAlign - 1]);
  if (look.VAlign != 3) format_set_align(format, kVertical[look.VAlign - 1]);
  if (look.Wrap) format_set_text_wrap(format);
  static constexpr std::int16_t kRotation[] = {0, 270, 90, -90};
  if (look.Orientation > 0) format_set_rotation(format, kRotation[look.Orientation]);
  // The macro language's line styles 0-7 are the file's border styles of the same numbers.
  if (look.Borders[0]) format_set_left(format, look.Borders[0]);
  if (look.Borders[1]) format_set_right(format, look.Borders[1]);
  if (look.Borders[2]) format_set_top(format, look.Borders[2]);
  if (look.Borders[3]) format_set_bottom(format, look.Borders[3]);
  if (look.BorderColors[0]) format_set_left_color(format, kPalette[look.BorderColors[0] - 1]);
  if (look.BorderColors[1]) format_set_right_color(format, kPalette[look.BorderColors[1] - 1]);
  if (look.BorderColors[2]) format_set_top_color(format, kPalette[look.BorderColors[2] - 1]);
  if (look.BorderColors[3]) format_set_bottom_color(format, kPalette[look.BorderColors[3] - 1]);
  // The shading of the macro language is the file's light grey pattern.
  if (look.Shade) format_set_pattern(format, LXW_PATTERN_LIGHT_GRAY);
  return format;
}

// Why a workbook could not be written, and the picture that was why, when one was.
struct TWriteFailure {
  std::string Reason;
  const TSheetPictureFile* Picture = nullptr;
};

// The workbook's pictures as the writer reads them: each distinct picture's checked bytes once
// in an anonymous memory file, handed to the writer by the name "/proc/self/fd/<n>" at every
// placing. Handed the bytes instead, the writer would copy them to a scratch file on the
// workbook's disk and keep a copy in memory at every placing until the workbook is closed (a
// photo in 1,000 rows: 1,000 copies); by name it keeps the name, reads the file to size it and
// once more to pack it. A memory file needs no room on any disk and goes with its descriptor
// however the process ends. One descriptor per distinct picture, until the writing ends.
class TPictureFiles {
 public:
  TPictureFiles() = default;
  TPictureFiles(const TPictureFiles&) = delete;
  TPictureFiles& operator=(const TPictureFiles&) = delete;
  ~TPictureFiles() {
    for (const auto& [file, fd] : Descriptors) ::close(fd);
  }

  // The name of the picture's memory file, made at its first call; empty, with errno set, when
  // it cannot be made.
  std::string NameOf(const TSheetPictureFile& file) {
    auto found = Descriptors.find(&file);
    if (found == Descriptors.end()) {
      const int fd = MemoryFile(file.Bytes);
      if (fd < 0) return {};
      found = Descriptors.emplace(&file, fd).first;
      Order.push_back(&file);
    }
    return "/proc/self/fd/" + std::to_string(found->second);
  }

  // The first picture, in the order they were handed over, at which their bytes together pass
  // room; nullptr when they all fit.
  const TSheetPictureFile* PastRoom(std::uintmax_t room) const {
    std::uintmax_t bytes = 0;
    for (const TSheetPictureFile* file : Order)
      if ((bytes += file->Bytes.size()) > room) return file;
    return nullptr;
  }

 private:
  static int MemoryFile(const std::string& bytes) {
    const int fd = ::memfd_create("quorvane-picture", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : ENOSPC;
        ::close(fd);
        errno = error;
        return -1;
      }
      done += static_cast<std::size_t>(n);
    }
    return fd;
  }

  std::unordered_map<const TSheetPictureFile*, int> Descriptors;
  std::vector<const TSheetPictureFile*> Order;
};

// Writes the workbook as an .xlsx file at a path of the program's own; nothing when it was
// written, else why not. The writer keeps each part of the file in a scratch file of its own
// (created in scratchFolder, mode 0600, and unlinked at once, so that it needs room only on
// that disk and vanishes with the process however it ends) until it packs it into the file.
// A workbook is written with every picture placed in it or not at all.
std::optional<TWriteFailure> WriteXlsx(const TWorkbook& book, const char* fileName,
                                       std::string scratchFolder) {
  // The room on the disk before anything is written there (the writer writes only when the
  // workbook is closed): a disk that fills up had no room for the pictures when their bytes
  // alone passed it.
  struct statvfs disk {};
  const bool measured = ::statvfs(scratchFolder.c_str(), &disk) == 0;
  lxw_workbook_options options = {LXW_FALSE, scratchFolder.data(), LXW_FALSE};
  lxw_workbook* workbook = workbook_new_opt(fileName, &options);
  if (!workbook) return TWriteFailure{lxw_strerror(LXW_ERROR_MEMORY_MALLOC_FAILED)};
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, Spreadsheet::kSheetName);
  // The first failure, which ends the writing.
  lxw_error failure = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  const auto ok = [&failure] { return failure == LXW_NO_ERROR; };
  // Printed, the sheet fits one page wide (as many pages tall as it needs), so that an offer's
  // price and sum columns stay beside its names.
  if (ok()) worksheet_fit_to_pages(sheet, 1, 0);
  // The summary goes into the file's document properties.
  std::string summary[5];
  bool hasSummary = false;
  for (std::size_t i = 0; i < 5; ++i) {
    summary[i] = FileText(book.Summary[i]);
    hasSummary = hasSummary || !summary[i].empty();
  }
  lxw_doc_properties properties{};
  if (hasSummary) {
    auto text = [](std::string& value) -> char* { return value.empty() ? nullptr : value.data(); };
    properties.title = text(summary[0]);
    properties.subject = text(summary[1]);
    properties.author = text(summary[2]);
    properties.keywords = text(summary[3]);
    properties.comments = text(summary[4]);
    if (ok()) failure = workbook_set_properties(workbook, &properties);
  }
  std::vector<lxw_format*> formats(book.AllFormats().size(), nullptr);
  auto formatOf = [&](std::uint32_t index) -> lxw_format* {
    if (index == 0) return nullptr;
    if (!formats[index]) formats[index] = MakeFormat(workbook, book.AllFormats()[index]);
    return formats[index];
  };
  for (auto it = book.Cells.begin(); ok() && it != book.Cells.end(); ++it) {
    const auto row = static_cast<lxw_row_t>((it->first >> 32) - 1);
    const auto column = static_cast<lxw_col_t>((it->first & 0xFFFFFFFFu) - 1);
    const TSheetCell& cell = it->second;
    lxw_format* format = formatOf(cell.Format);
    lxw_error error = LXW_NO_ERROR;
    switch (cell.Kind) {
      case TSheetCellKind::Empty:
        if (format) error = worksheet_write_blank(sheet, row, column, format);
        break;
      case TSheetCellKind::Number:
        error = worksheet_write_number(sheet, row, column, cell.Number, format);
        break;
      case TSheetCellKind::Text:
        error = worksheet_write_string(sheet, row, column, FileText(cell.Text).c_str(), format);
        break;
      case TSheetCellKind::Boolean:
        error = worksheet_write_boolean(sheet, row, column, cell.Number != 0, format);
        break;
      case TSheetCellKind::Formula:
        // Without a stored result: every program that opens the file calculates the formula
        // (some show a stored result as it stands, whatever the file's calculation flag).
        error = worksheet_write_formula_str(sheet, row, column, FileText(cell.Text).c_str(), format,
                                            "");
        break;
    }
    failure = error;
  }
  for (const auto& [column, width] : book.ColumnWidths)
    if (ok()) failure = worksheet_set_column(sheet, column - 1, column - 1, width, nullptr);
  for (const auto& [row, height] : book.RowHeights)
    if (ok()) failure = worksheet_set_row(sheet, row - 1, height, nullptr);
  // Every picture is stored, or the workbook is not written: one the writer cannot take (its
  // file cannot be made or opened, or the writer cannot read the picture's size) fails it.
  TPictureFiles pictureFiles;
  TWriteFailure pictureFailure;
  for (auto it = book.Pictures.begin();
       ok() && !pictureFailure.Picture && it != book.Pictures.end(); ++it) {
    const TSheetPictureFile& file = *it->File;
    const std::string name = pictureFiles.NameOf(file);
    if (name.empty()) {
      pictureFailure = {FileErrorReason(errno), &file};
      continue;
    }
    lxw_image_options placing{};
    std::string description = file.Name;
    placing.description = description.data();
    errno = 0;
    const lxw_error error =
        worksheet_insert_image_opt(sheet, it->Row - 1, it->Column - 1, name.c_str(), &placing);
    // A file the writer cannot open comes with the system's reason.
    if (error != LXW_NO_ERROR)
      pictureFailure = {error == LXW_ERROR_PARAMETER_VALIDATION && errno != 0
                            ? FileErrorReason(errno)
                            : lxw_strerror(error),
                        &file};
  }
  errno = 0;
  const lxw_error closed = workbook_close(workbook);
  const int closeError = errno;
  if (pictureFailure.Picture) return pictureFailure;
  if (closed == LXW_NO_ERROR) {
    if (ok()) return std::nullopt;
    return TWriteFailure{lxw_strerror(failure)};
  }
  // The file errors of the library come with the system's reason.
  const bool fileError = closed == LXW_ERROR_CREATING_XLSX_FILE ||
                         closed == LXW_ERROR_CREATING_TMPFILE ||
                         closed == LXW_ERROR_ZIP_FILE_OPERATION;
  if (!fileError || closeError == 0) return TWriteFailure{lxw_strerror(closed)};
  TWriteFailure full{FileErrorReason(closeError)};
  if (closeError == ENOSPC && measured)
    full.Picture =
        pictureFiles.PastRoom(static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize);
  return full;
}

// The workbook is written into the save's temporary by its name: libxlsxwriter writes only to
// a file name. Its scratch files go beside it, in the folder the workbook goes to, so that an
// export needs nothing of the system's temporary folder.
void WriteWorkbook(const TWorkbook& book, TFileSave& save) {
  const std::string& temporary = save.TemporaryPath();
  const std::size_t slash = temporary.rfind('/');
  const std::string folder = slash == 0 ? std::string("/") : temporary.substr(0, slash);
  const std::optional<TWriteFailure> failure = WriteXlsx(book, temporary.c_str(), folder);
  if (!failure) return;
  if (failure->Picture)
    throw EPictureSaveError(save.Path(), failure->Reason, failure->Picture->Source);
  throw ESaveError(save.Path(), failure->Reason);
}

}  // namespace

bool SaveWorkbookAsXlsx(const TWorkbook& book, const std::string& path) {
  if (path.empty()) return false;
  TFileSave save(path, TFileSave::fsReplace);
  WriteWorkbook(book, save);
  save.Replace();
  return true;
}

std::string SaveWorkbookAsNewXlsx(const TWorkbook& book, const std::string& folder,
                                  const std::string& stem) {
  if (folder.empty() || stem.empty() || stem.find('/') != std::string::npos) return {};
  const auto nameOf = [&](int n) {
    return folder + "/" + stem + (n == 1 ? std::string() : " (" + std::to_string(n) + ")") +
           ".xlsx";
  };
  // The save is named in its messages by the name it is meant to take, the first free one now
  // (an earlier workbook of the day under the first name is whole and no concern of its).
  constexpr int kMaxTries = 10000;
  int first = 1;
  struct stat st {};
  while (first < kMaxTries && ::lstat(nameOf(first).c_str(), &st) == 0) ++first;
  TFileSave save(nameOf(first), TFileSave::fsNew);
  WriteWorkbook(book, save);
  // The complete file takes the first name still free, another program may have taken that
  // one meanwhile.
  for (int n = first; n <= kMaxTries; ++n)
    if (save.TakeName(nameOf(n))) return nameOf(n);
  throw ESaveError(nameOf(first), FileErrorReason(EEXIST));
}
