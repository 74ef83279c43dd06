/*
 * Builds small test pictures in memory. Jpeg drives libjpeg's compressor into a memory buffer, Png
 * drives libpng through a write callback that appends to a string, and BmpPicture::Bytes lays out
 * a BMP field by field. WithJpegSize, WithJpegComment and WithPngSize patch such bytes so that a
 * small picture claims another size or grows a longer file. The two Jpegs* lists combine these
 * into named cases. Every function returns a fresh std::string and keeps no state between calls.
 */
#include "tests/support/picture_support.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {

// Every coefficient of a grey picture in a band of its own, first its high bits and then its
// last one: a valid progression of 127 scans.
std::vector<jpeg_scan_info> ManyScans() {
  // The list's order is the scan order: first the DC scan, then the first pass of each AC
  // coefficient 1..63 with its lowest bit held back (Al 1), then the refinement of each (Ah 1, Al
  // 0). That makes 1 + 63 + 63 = 127 scans, all on component 0.
  std::vector<jpeg_scan_info> scans;
  scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
  for (int k = 1; k < 64; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 0, 1});
  for (int k = 1; k < 64; ++k) scans.push_back({1, {0, 0, 0, 0}, k, k, 1, 0});
  return scans;
}

// Writes the low 16 bits of value high byte first over bytes[at] and bytes[at+1], so the string
// must already reach that far; 4096 gives 0x10 then 0x00.
void PutBigEndian16(std::string& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>(value >> 8 & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// The same for 32 bits over at..at+3: 0x12345678 becomes 12 34 56 78.
void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
}

// Appends size bytes, lowest first, as BMP stores its fields; 40 with size 4 appends 28 00 00 00.
void AppendLittleEndian(std::string& bytes, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// The io pointer is the std::string that Png handed to png_set_write_fn, so every piece libpng
// emits lands at the end of that string.
void WritePngBytes(png_structp png, png_bytep data, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), count);
}

// libpng takes a flush callback together with the write callback; a string needs no flushing.
void FlushPng(png_structp) {}

// Writing a picture of the tests' own never fails; should libpng fail, the test stops.
[[noreturn]] void OnPngWriteError(png_structp, png_const_charp message) {
  std::fprintf(stderr, "libpng: %s\n", message);
  std::abort();
}

}  // namespace

// The memory destination allocates and sizes the output buffer; its bytes are copied into the
// returned string and the buffer is then freed. ManyScans forces one grey component whatever
// Components says.
std::string Jpeg(int width, int height, const JpegOptions& options) {
  jpeg_compress_struct info{};
  jpeg_error_mgr error{};
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  const int components = options.ManyScans ? 1 : options.Components;
  info.input_components = components;
  // Component counts other than 3 or 4, such as 10, pass as JCS_UNKNOWN, so the encoder converts
  // no colours.
  info.in_color_space = options.ManyScans ? JCS_GRAYSCALE
                        : components == 3 ? JCS_RGB
                        : components == 4 ? JCS_CMYK
                                          : JCS_UNKNOWN;
  // jpeg_set_defaults reads in_color_space and input_components, so both are set first. Every
  // setting after it overrides one of its defaults, and jpeg_set_quality must come later because
  // the defaults set their own quantisation tables.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, options.Quality, TRUE);
  // The defaults give the first component a larger sampling factor than the others; making every
  // factor 1x1 keeps the colour components at full resolution.
  if (options.FullColour) {
    for (int c = 0; c < info.num_components; ++c) {
      info.comp_info[c].h_samp_factor = 1;
      info.comp_info[c].v_samp_factor = 1;
    }
  }
  // jpeg_simple_progression builds its script from num_components, which the defaults set; a
  // ManyScans script below replaces that script.
  if (options.Progressive) jpeg_simple_progression(&info);
  // The script is declared outside the if so that it outlives jpeg_finish_compress, because
  // scan_info only points into it.
  const std::vector<jpeg_scan_info> scans = ManyScans();
  if (options.ManyScans) {
    info.scan_info = scans.data();
    info.num_scans = static_cast<int>(scans.size());
  }
  info.arith_code = options.Arithmetic ? TRUE : FALSE;
  jpeg_start_compress(&info, TRUE);
  // The same row is written for every scan line; without Busy it stays mid-grey 128 throughout.
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * components, 128);
  std::uint32_t noise = 12345;
  while (info.next_scanline < info.image_height) {
    if (options.Busy) {
      for (std::size_t x = 0; x < row.size(); ++x) {
        noise = noise * 1103515245u + 12345u;
        row[x] = static_cast<unsigned char>((x + info.next_scanline) / 4 + (noise >> 28));
      }
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // size is what the memory destination filled; the buffer is released only after its bytes are
  // copied.
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return bytes;
}

std::string WithJpegSize(std::string jpeg, int width, int height) {
  // The frame header: FF C0 to C2, length, precision, height, width.
  for (std::size_t i = 2; i + 8 < jpeg.size(); ++i) {
    const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && marker >= 0xC0 && marker <= 0xCA &&
        marker != 0xC4 && marker != 0xC8) {
      PutBigEndian16(jpeg, i + 5, height);
      PutBigEndian16(jpeg, i + 7, width);
      return jpeg;
    }
  }
  throw std::logic_error("no frame header");
}

// Inserts COM segments (FF FE) right after the two-byte start marker. A length field counts its
// own two bytes and cannot pass 65535, so each segment carries at most 65533 bytes of 'c'. For
// example, 70000 gives segments of 65533 and 4467 bytes, with length fields 65535 and 4469. A size
// of 0 returns the JPEG unchanged.
std::string WithJpegComment(const std::string& jpeg, std::size_t size) {
  std::string comments;
  while (size > 0) {
    const std::size_t part = size < 65533 ? size : 65533;
    comments += "\xFF\xFE";
    comments.push_back(static_cast<char>((part + 2) >> 8));
    comments.push_back(static_cast<char>((part + 2) & 0xFF));
    comments.append(part, 'c');
    size -= part;
  }
  return jpeg.substr(0, 2) + comments + jpeg.substr(2);
}

// The claimed sizes come from header patches on 16 x 16 encodings, so each file stays small apart
// from its comments.
std::vector<NamedPicture> JpegsBeyondTheBounds() {
  const std::string baseline = Jpeg(16, 16);
  const std::string progressive = Jpeg(16, 16, {.Progressive = true});
  return {
      {"a progressive JPEG of some hundred bytes claiming 8192 x 8192",
       WithJpegSize(progressive, 8192, 8192)},
      {"a baseline JPEG claiming 8000 x 8000", WithJpegSize(baseline, 8000, 8000)},
      {"a baseline JPEG claiming 2000 x 2000", WithJpegSize(baseline, 2000, 2000)},
      // Comments enough for the data test: the coefficients of ten components of 4096 x 4096
      // take 320 MB, more than any picture of at most four.
      {"a progressive claim of ten components whose coefficients pass the memory bound",
       WithJpegComment(
           WithJpegSize(Jpeg(16, 16, {.Progressive = true, .Components = 10}), 4096, 4096), 40000)},
      {"a JPEG wider than the side bound",
       WithJpegComment(WithJpegSize(baseline, 16385, 16), 1000)},
      {"a progressive JPEG of more scans than the bound", Jpeg(16, 16, {.ManyScans = true})},
      {"an arithmetic-coded JPEG", Jpeg(16, 16, {.Arithmetic = true})},
  };
}

// Busy 200 x 150 pictures make the coded data long enough for a cut at half to land inside the
// scans. size - 2 drops the two-byte end marker, and size - 8 also drops the last six bytes of the
// final scan.
std::vector<NamedPicture> JpegsCutShort() {
  const std::string baseline = Jpeg(200, 150, {.Busy = true});
  const std::string progressive = Jpeg(200, 150, {.Progressive = true, .Busy = true});
  const std::string fullColour = Jpeg(16, 16, {.Progressive = true, .FullColour = true});
  return {
      {"a baseline JPEG cut in half", baseline.substr(0, baseline.size() / 2)},
      {"a baseline JPEG without its end marker", baseline.substr(0, baseline.size() - 2)},
      {"a progressive JPEG cut in half", progressive.substr(0, progressive.size() / 2)},
      {"a progressive JPEG cut in its last scan", progressive.substr(0, progressive.size() - 8)},
      // Comments enough for the data test: 4096 x 4096 in 40,000 bytes.
      {"a progressive header claiming 4096 x 4096 padded with comments",
       WithJpegComment(WithJpegSize(fullColour, 4096, 4096), 40000)},
      {"a baseline header claiming 4096 x 4096 padded with comments",
       WithJpegComment(WithJpegSize(Jpeg(16, 16), 4096, 4096), 40000)},
  };
}

// The error handler aborts instead of returning, so no setjmp is needed here; the io pointer is
// the local string that WritePngBytes appends to.
std::string Png(int width, int height, bool interlaced) {
  std::string bytes;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngWriteError, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, WritePngBytes, FlushPng);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3, 128);
  // The returned pass count is 7 for Adam7 and 1 otherwise. libpng expects every row in each pass
  // and takes from it the pixels that pass needs.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, info);
  // Destroying frees both the write struct and the info struct; bytes already holds the whole
  // file, including what png_write_end wrote.
  png_destroy_write_struct(&png, &info);
  return bytes;
}

std::string WithPngSize(std::string png, std::uint32_t width, std::uint32_t height) {
  // The signature (8 bytes), then IHDR: length, type, width, height, ..., the checksum of the
  // type and the 13 data bytes.
  PutBigEndian32(png, 16, width);
  PutBigEndian32(png, 20, height);
  // The checksum covers the 4 type bytes and the 13 data bytes, 17 bytes from offset 12, and is
  // stored right after them at offset 29. Patching only the width and height would leave the
  // chunk's checksum wrong.
  const auto* chunk = reinterpret_cast<const Bytef*>(png.data() + 12);
  PutBigEndian32(png, 29, static_cast<std::uint32_t>(crc32(0, chunk, 17)));
  return png;
}

// Follows the order of the BMP file header and the 40-byte info header. With no Offset, the pixels
// start right after the headers and colours, for example 14 + 40 + 8 = 62 for a two-entry table.
// The file size field is pixelsAt plus the pixel bytes.
std::string BmpPicture::Bytes() const {
  const std::uint32_t pixelsAt =
      Offset != 0 ? Offset : static_cast<std::uint32_t>(14 + 40 + Colours.size());
  std::string bytes = "BM";
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(pixelsAt + Pixels.size()), 4);
  // The two reserved 16-bit fields, written as one zero 4-byte value.
  AppendLittleEndian(bytes, 0, 4);
  AppendLittleEndian(bytes, pixelsAt, 4);
  AppendLittleEndian(bytes, 40, 4);
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(Width), 4);
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(Height), 4);
  // One plane, then the bits per pixel.
  AppendLittleEndian(bytes, 1, 2);
  AppendLittleEndian(bytes, Bits, 2);
  AppendLittleEndian(bytes, Compression, 4);
  AppendLittleEndian(bytes, static_cast<std::uint32_t>(Pixels.size()), 4);
  // The horizontal and vertical resolution fields; after the colours used comes the
  // important-colours field, written as 0.
  AppendLittleEndian(bytes, 2835, 4);
  AppendLittleEndian(bytes, 2835, 4);
  AppendLittleEndian(bytes, ColoursUsed, 4);
  AppendLittleEndian(bytes, 0, 4);
  bytes += Colours;
  // An Offset beyond the headers and colours is reached with zero bytes. A smaller Offset is
  // written as given, while the pixels still follow the colours.
  if (bytes.size() < pixelsAt) bytes.resize(pixelsAt, '\0');
  return bytes + Pixels;
}

// Each row is width times bits, rounded up to a multiple of 32 bits. For example, 2 pixels of 24
// bits are 48 bits, and (48 + 31) / 32 = 2 words, or 8 bytes. A negative (top-down) height counts
// by its magnitude, and every byte is 0x40.
std::string BmpRows(std::int32_t width, std::int32_t height, std::uint16_t bits) {
  const std::size_t stride = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
  return std::string(stride * static_cast<std::size_t>(std::abs(height)), '\x40');
}
