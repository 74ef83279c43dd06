#pragma once

// What the program's two picture decoders (the sheet's size reader and the windows' picture
// loader) share besides the picture bounds of platform/picturesize.h: a JPEG error manager that
// turns a fatal error into a jump back to the decoder instead of an exit, the JPEG header test that
// bounds what decoding may cost, a GIF reader of bytes in memory and the walk to a GIF's first
// image.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
// gif_lib.h is C and declares its own types.
#include <gif_lib.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/picturesize.h"

// The memory libjpeg may take for one picture, and the scans a progressive JPEG may have. A
// progressive picture keeps all its coefficients while its scans come in: 128 bytes for every
// 8 x 8 block of each component, a component's blocks padded to whole units of up to four
// blocks a side. The bound is what the largest picture within the picture bounds takes that
// way with four components at full resolution (a CMYK photo; a colour photo has three), the
// widest such picture padding most, plus the decoder's rows and tables, so every picture
// within the bounds decodes and memory stays bounded whatever a header claims. Encoders write
// about ten scans; every scan passes over all the coefficients again.
inline constexpr std::uint64_t kMaxJpegBlocksPerComponent =
    kMaxPicturePixels / 64 + (kMaxPictureSide + kMaxPicturePixels / kMaxPictureSide) / 8 * 4 + 16;
inline constexpr long kMaxJpegMemory =
    static_cast<long>(4 * 128 * kMaxJpegBlocksPerComponent + (16ull << 20));
inline constexpr int kMaxJpegScans = 100;

struct TJpegError {
  jpeg_error_mgr Manager;
  jpeg_progress_mgr Progress;
  std::jmp_buf Jump;
  // Why the picture was refused (a PictureRefusal text of platform/picturesize.h), set before
  // a fatal error jumps back and by AcceptJpegHeader; nullptr while none is known.
  const char* Refusal;
  // Whether a JPEG whose data ends early is refused (see InstallJpegErrorManager).
  bool WholeDataOnly;
};

// Makes error the error manager of info: a fatal error longjmps to error->Jump (which the
// caller sets with setjmp before any other libjpeg call, in a frame free of objects with
// destructors). With wholeDataOnly (a picture placed on a sheet), a file that ends before its
// picture does, and a scan whose data ends before its pixels do, are fatal as "cut short";
// otherwise (a picture shown in a window) libjpeg fills the rest with grey and the part that
// arrived is shown. Other warnings, of a corrupt but decodable stream, are not reported.
void InstallJpegErrorManager(jpeg_decompress_struct* info, TJpegError* error,
                             bool wholeDataOnly = false);

// Called after jpeg_read_header on the Size bytes of a JPEG: false for a picture not to
// decode: beyond the picture bounds, more pixels than its data can hold, or arithmetic-coded;
// error->Refusal then says which. Otherwise true, and decoding is bounded from here on: more
// memory than kMaxJpegMemory or more scans than kMaxJpegScans is a fatal error.
bool AcceptJpegHeader(jpeg_decompress_struct* info, TJpegError* error, std::size_t size);

// The bytes of a GIF in memory, read by giflib through ReadGifMemory (its UserData).
struct TGifMemory {
  const unsigned char* Data;
  std::size_t Size;
  std::size_t Position;
};

int ReadGifMemory(GifFileType* gif, GifByteType* buffer, int count);

// Reads the records of an open GIF up to its first image and that image's descriptor (into
// gif->Image), skipping extensions. Answers the image's colour map (its own or the screen's);
// nullptr on any failure, when no image follows, for an image without colours or size, and
// when the logical screen or the image is beyond the picture bounds. transparent gets the
// transparent index of the image's graphic control block, -1 for none.
const ColorMapObject* ReadFirstGifDescriptor(GifFileType* gif, int* transparent);
