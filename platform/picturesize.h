#pragma once

// The size of a picture file in memory, found by decoding it: a picture is placed on a sheet
// at its own size, so one whose data does not decode whole (a broken JPEG, a GIF header
// followed by garbage, any picture cut short) has no size and is refused. JPEG decodes through
// libjpeg and GIF through giflib with the rules of the program's picture loader
// (app/pictures.h): warnings of a corrupt but decodable JPEG are accepted, a GIF counts by its
// first image on its logical screen, and both keep the decoding bounds of
// platform/picturecodecs.h; unlike the loader, a JPEG whose data ends before its picture does
// is refused rather than filled with grey. PNG decodes through libpng, row by row, to its end
// chunk; a BMP is whole when its headers, colours and pixel data lie within the file.
//
// The check costs a bounded amount of memory and time whatever the file claims: pictures
// beyond the bounds are refused from their headers, and a picture is read one row at a time
// (a progressive JPEG, which keeps its coefficients, within the JPEG memory bound).

#include <cstdint>
#include <optional>
#include <string_view>

// The largest picture accepted, on a sheet and in the windows alike: at most kMaxPicturePixels
// pixels (64 MB decoded at four bytes a pixel; a picture of 4096 x 4096 already spans more
// than a metre of sheet at its own size) and at most kMaxPictureSide pixels on either side. A
// picture file is at most kMaxPictureFileBytes long: more than any picture within the bounds
// takes in these formats.
inline constexpr std::uint64_t kMaxPicturePixels = 16ull * 1024 * 1024;
inline constexpr std::uint64_t kMaxPictureSide = 16384;
inline constexpr std::uint64_t kMaxPictureFileBytes = kMaxPicturePixels * 4;

// Why a picture is refused, in words for the user (English, after the picture's name).
namespace PictureRefusal {
inline constexpr const char* kNotAPicture = "not a PNG, JPEG, GIF or BMP picture";
inline constexpr const char* kCutShort = "cut short";
inline constexpr const char* kDamaged = "damaged";
inline constexpr const char* kNoPixels = "without pixels";
inline constexpr const char* kTooManyPixels = "larger than 16 million pixels";
inline constexpr const char* kTooLongSide = "wider or higher than 16384 pixels";
inline constexpr const char* kMoreThanItsData = "claims more pixels than its data holds";
inline constexpr const char* kArithmeticJpeg = "an arithmetic-coded JPEG";
inline constexpr const char* kTooManyScans = "a JPEG of more than 100 scans";
inline constexpr const char* kTooMuchMemory = "a JPEG that needs too much memory to decode";
inline constexpr const char* kFileTooLarge = "a file larger than 64 MB";
inline constexpr const char* kNotAFile = "not a file";
inline constexpr const char* kEmptyFile = "an empty file";
}  // namespace PictureRefusal

// True for a picture of at least one pixel within both bounds.
bool WithinPictureBounds(std::uint64_t width, std::uint64_t height);
// nullptr for a picture within both bounds, else the PictureRefusal text that says why not.
const char* PictureBoundsRefusal(std::uint64_t width, std::uint64_t height);

struct TPictureSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

// The size in pixels of a PNG, JPEG, GIF or BMP file's bytes; nothing for anything else, for
// data that does not decode or ends before the picture does, and for a picture beyond the
// bounds. When nothing is found and refusal is given, *refusal is the PictureRefusal text
// that says why.
std::optional<TPictureSize> DecodePictureSize(std::string_view bytes,
                                              const char** refusal = nullptr);
