#include "platform/picturesize.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spreadsheet.h"
#include "tests/support/picture_support.h"
#include "tests/support/test_paths.h"

namespace {

int WriteGifBytes(GifFileType* gif, const GifByteType* data, int count) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(count));
  return count;
}

// A two-colour GIF of the size, written with giflib.
std::string Gif(int width, int height) {
  std::string bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, WriteGifBytes, &error);
  GifColorType colours[2] = {{0, 0, 0}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  EGifPutScreenDesc(gif, width, height, 1, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
  std::vector<GifPixelType> line(static_cast<std::size_t>(width), 1);
  for (int y = 0; y < height; ++y) EGifPutLine(gif, line.data(), width);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return bytes;
}

// Run-length coded 8-bit pixels of a 2 x 2 picture: a run of two, an end of line, an absolute
// run of two (padded to even), then the end of the bitmap.
const std::string kRle8Lines("\x02\x01\x00\x00\x00\x02\x01\x02\x00\x00\x00\x01", 12);

struct SizeRow {
  const char* name;
  std::string bytes;
  std::uint32_t width = 0;  // 0: refused
  std::uint32_t height = 0;
};

void ExpectSizes(const std::vector<SizeRow>& rows) {
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<TPictureSize> size = DecodePictureSize(row.bytes);
    if (row.width == 0) {
      EXPECT_FALSE(size.has_value());
      continue;
    }
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->Width, row.width);
    EXPECT_EQ(size->Height, row.height);
  }
}

TEST(PictureSize, PicturesAreSizedByDecodingAndRefusedWhenTheyDoNotDecode) {
  const std::string jpeg = Jpeg(4, 3);
  const std::string gif = Gif(5, 2);
  std::string bigScreenGif = gif;
  bigScreenGif[6] = bigScreenGif[7] = bigScreenGif[8] = bigScreenGif[9] = '\xff';
  const std::string png = Png(3, 2);
  ExpectSizes({
      {"PNG", png, 3, 2},
      {"interlaced PNG", Png(9, 7, true), 9, 7},
      {"JPEG", jpeg, 4, 3},
      {"progressive JPEG", Jpeg(20, 10, {.Progressive = true}), 20, 10},
      {"GIF", gif, 5, 2},
      {"BMP stored top-down", BmpPicture{.Height = -3, .Pixels = BmpRows(2, 3, 24)}.Bytes(), 2, 3},
      {"JPEG marker followed by garbage", "\xFF\xD8\xFF\xE0 not a picture at all"},
      {"JPEG without its scan", jpeg.substr(0, 200)},
      {"GIF header followed by garbage",
       std::string("GIF89a\x10\x27\x40\x2f\x80\0\0", 13) + std::string(64, '\x5a')},
      {"GIF cut in its image", gif.substr(0, gif.size() - 6)},
      {"GIF on a screen beyond the bound", bigScreenGif},
      {"PNG without a size", WithPngSize(png, 0, 0)},
      {"PNG cut in its header", png.substr(0, 20)},
      {"BMP without an info header", BmpPicture{}.Bytes().substr(0, 20)},
      {"text", "just text"},
      {"nothing", ""},
  });
}

// A header is not taken at its word: the data behind it must hold the whole picture.
TEST(PictureSize, APngCutShortIsRefused) {
  const std::string png = Png(40, 30);
  const std::string interlaced = Png(40, 30, true);
  ExpectSizes({
      {"the first 40 bytes", png.substr(0, 40)},
      {"cut in its image data", png.substr(0, png.size() - 20)},
      {"cut in an interlaced picture's last pass", interlaced.substr(0, interlaced.size() - 20)},
      {"without its end chunk", png.substr(0, png.size() - 12)},
      {"a header claiming more rows than the data holds", WithPngSize(png, 40, 31)},
      {"a damaged header checksum",
       [&] {
         std::string damaged = png;
         damaged[29] = static_cast<char>(damaged[29] ^ 1);
         return damaged;
       }()},
      {"trailing bytes after the end chunk", png + "trailing", 40, 30},
  });
}

TEST(PictureSize, ABmpIsTakenOnlyWithAllItsPixels) {
  const std::string rows = BmpRows(2, 3, 24);
  const std::string grey(1024, '\x40');  // a colour table of 256 entries
  const std::string larger =
      BmpPicture{.Width = 640, .Height = 480, .Pixels = BmpRows(640, 480, 24)}.Bytes();
  // A 2-pixel-wide 8-bit picture of the run-length coded pixels.
  const auto rle8 = [&grey](const std::string& pixels, std::int32_t height = 2) {
    return BmpPicture{
        .Height = height, .Bits = 8, .Compression = 1, .Colours = grey, .Pixels = pixels}
        .Bytes();
  };
  ExpectSizes({
      {"24-bit, bottom-up", BmpPicture{.Pixels = rows}.Bytes(), 2, 3},
      {"the 60 bytes of a larger picture's start", larger.substr(0, 60)},
      {"one byte short of its last row", BmpPicture{.Pixels = rows.substr(1)}.Bytes()},
      {"pixels that start beyond the file",
       BmpPicture{.Pixels = rows, .Offset = 4096}.Bytes().substr(0, 54 + rows.size())},
      {"8-bit with its colour table",
       BmpPicture{.Bits = 8, .Colours = grey, .Pixels = BmpRows(2, 3, 8)}.Bytes(), 2, 3},
      {"8-bit with a colour table of the colours used",
       BmpPicture{
           .Bits = 8, .ColoursUsed = 2, .Colours = grey.substr(0, 8), .Pixels = BmpRows(2, 3, 8)}
           .Bytes(),
       2, 3},
      {"8-bit cut in its colour table",
       BmpPicture{.Bits = 8, .Colours = grey}.Bytes().substr(0, 300)},
      {"32-bit with colour masks after the header",
       BmpPicture{.Bits = 32,
                  .Compression = 3,
                  .Colours = std::string(12, '\xff'),
                  .Pixels = BmpRows(2, 3, 32)}
           .Bytes(),
       2, 3},
      {"run-length coded to its end mark", rle8(kRle8Lines), 2, 2},
      {"run-length coded, cut before its end", rle8(kRle8Lines.substr(0, 6))},
      {"run-length coded, cut in an absolute run", rle8(kRle8Lines.substr(0, 7))},
      {"run-length coded and stored top-down", rle8(kRle8Lines, -2)},
      {"a JPEG inside", BmpPicture{.Compression = 4, .Pixels = rows}.Bytes()},
      {"2 bits a pixel", BmpPicture{.Bits = 2, .Pixels = rows}.Bytes()},
  });
}

// A header may claim any size: the picture is refused before decoding costs more than the file
// could hold, or than a sheet can show.
TEST(PictureSize, APictureClaimingMoreThanItsDataOrASheetHoldsIsRefused) {
  std::string hugeImageGif = Gif(5, 2);
  // The image descriptor after the header and the two-entry colour table: its size at 24.
  hugeImageGif[24] = hugeImageGif[25] = hugeImageGif[26] = hugeImageGif[27] = '\xff';
  const auto oneBitBmp = [](std::int32_t width, std::int32_t height) {
    return BmpPicture{.Width = width,
                      .Height = height,
                      .Bits = 1,
                      .Colours = std::string(8, '\x40'),
                      .Pixels = BmpRows(width, height, 1)}
        .Bytes();
  };
  std::vector<SizeRow> rows;
  for (const NamedPicture& jpeg : JpegsBeyondTheBounds()) rows.push_back({jpeg.Name, jpeg.Bytes});
  rows.insert(rows.end(), {
                              {"a real 2000 x 1500 JPEG", Jpeg(2000, 1500), 2000, 1500},
                              {"a real progressive 2000 x 1500 JPEG",
                               Jpeg(2000, 1500, {.Progressive = true}), 2000, 1500},
                              {"a GIF whose image is beyond the bound", hugeImageGif},
                              {"a PNG claiming 8192 x 8192", WithPngSize(Png(16, 16), 8192, 8192)},
                              {"a PNG wider than the side bound", Png(16385, 1)},
                              {"a BMP of 4096 x 4096", oneBitBmp(4096, 4096), 4096, 4096},
                              {"a BMP of 4097 x 4096", oneBitBmp(4097, 4096)},
                          });
  ExpectSizes(rows);
  ASSERT_EQ(hugeImageGif[19], ',') << "the image descriptor moved";
}

// Within the bounds every picture decodes, also where a progressive JPEG keeps all its
// coefficients while its scans come in: a camera's 12-megapixel photo in full colour, and the
// most a picture within the bounds can need, four components padded on the longest side.
TEST(PictureSize, EveryJpegWithinTheBoundsIsSized) {
  ExpectSizes({
      {"a 12-megapixel progressive photo in full colour",
       Jpeg(4000, 3000, {.Progressive = true, .FullColour = true}), 4000, 3000},
      {"a progressive CMYK picture of 16383 x 1024 in full colour",
       Jpeg(16383, 1024, {.Progressive = true, .FullColour = true, .Components = 4}), 16383, 1024},
  });
}

// A picture is refused with the reason the user reads after its name.
TEST(PictureSize, ARefusedPictureSaysWhy) {
  struct Row {
    std::string name;
    std::string bytes;
    std::string refusal;
  };
  std::vector<Row> rows;
  for (const NamedPicture& jpeg : JpegsCutShort())
    rows.push_back({jpeg.Name, jpeg.Bytes, PictureRefusal::kCutShort});
  const std::string png = Png(40, 30);
  const std::string gif = Gif(30, 20);
  const std::string baseline = Jpeg(16, 16);
  rows.insert(
      rows.end(),
      {
          {"a JPEG claiming 8192 x 8192", WithJpegSize(baseline, 8192, 8192),
           PictureRefusal::kTooManyPixels},
          {"a JPEG wider than the side bound",
           WithJpegComment(WithJpegSize(baseline, 16385, 16), 1000), PictureRefusal::kTooLongSide},
          {"a JPEG claiming 2000 x 2000 in 300 bytes", WithJpegSize(baseline, 2000, 2000),
           PictureRefusal::kMoreThanItsData},
          {"an arithmetic-coded JPEG", Jpeg(16, 16, {.Arithmetic = true}),
           PictureRefusal::kArithmeticJpeg},
          {"a JPEG of 127 scans", Jpeg(16, 16, {.ManyScans = true}), PictureRefusal::kTooManyScans},
          {"a JPEG of ten components claiming 4096 x 4096",
           WithJpegComment(
               WithJpegSize(Jpeg(16, 16, {.Progressive = true, .Components = 10}), 4096, 4096),
               40000),
           PictureRefusal::kTooMuchMemory},
          {"a JPEG whose first segment is longer than the file",
           "\xFF\xD8\xFF\xE0 not a picture at all", PictureRefusal::kCutShort},
          {"a JPEG of 7-bit samples",
           [&baseline] {
             // The frame header: FF C0, its length, then the sample precision.
             std::string damaged = baseline;
             damaged[damaged.find("\xFF\xC0") + 4] = 7;
             return damaged;
           }(),
           PictureRefusal::kDamaged},
          {"a PNG cut in its image data", png.substr(0, png.size() - 20),
           PictureRefusal::kCutShort},
          {"a PNG claiming 8192 x 8192", WithPngSize(png, 8192, 8192),
           PictureRefusal::kTooManyPixels},
          {"a PNG of no rows", WithPngSize(png, 40, 0), PictureRefusal::kNoPixels},
          {"a GIF cut in its image", gif.substr(0, gif.size() - 6), PictureRefusal::kCutShort},
          {"a BMP one byte short of its last row",
           BmpPicture{.Pixels = BmpRows(2, 3, 24).substr(1)}.Bytes(), PictureRefusal::kCutShort},
          {"a text", "just text", PictureRefusal::kNotAPicture},
      });
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const char* refusal = nullptr;
    EXPECT_FALSE(DecodePictureSize(row.bytes, &refusal).has_value());
    EXPECT_EQ(refusal ? std::string(refusal) : "(none)", row.refusal);
  }
}

TEST(PictureSize, ThePictureCommandRefusesWhatDoesNotDecode) {
  ScratchFolder scratch;
  const std::string good = scratch.WriteFile("good.jpg", Jpeg(8, 6));
  const std::string broken = scratch.WriteFile("broken.jpg", "\xFF\xD8\xFF\xE0 garbage");
  const std::string garbage = scratch.WriteFile(
      "garbage.gif", std::string("GIF89a\x10\x27\x40\x2f\x80\0\0", 13) + std::string(64, 'Z'));
  TSpreadsheetService service;
  auto insert = [&service](const std::string& path) {
    return service.Execute("System", "[INSERT.PICTURE(\"" + path + "\")]") ==
           TDdeExecuteResult::Accepted;
  };
  EXPECT_FALSE(insert(broken));
  EXPECT_FALSE(insert(garbage));
  ASSERT_TRUE(insert(good));
  const std::vector<TSheetPicture>& pictures = service.ActiveWorkbook()->Pictures;
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].Width, 8u);
  EXPECT_EQ(pictures[0].Height, 6u);
}

// A product photo in every row of a sheet is one file placed again and again: read, decoded
// and held once in a workbook while the path holds that file. Another file put at the path
// since (the file of another picture whose name comes out alike) is a picture of its own,
// whether it was written over the first or put there whole; a file of a picture held already,
// at that path or another, is that picture, held once. A new workbook reads anew.
TEST(PictureSize, AFilePlacedAgainIsTheSamePictureAndAnotherFileAtItsPathIsItsOwn) {
  ScratchFolder scratch;
  const std::string path = scratch.WriteFile("photo.jpg", Jpeg(40, 30));
  const std::string copy = scratch.WriteFile("copy.jpg", Jpeg(40, 30));
  TSpreadsheetService service;
  auto insertAt = [&service](int row, const std::string& file) {
    return service.Execute("System", "[SELECT(\"R" + std::to_string(row) +
                                         "C1\")][INSERT.PICTURE(\"" + file + "\")]") ==
           TDdeExecuteResult::Accepted;
  };
  ASSERT_TRUE(insertAt(1, path));
  ASSERT_TRUE(insertAt(2, path));
  scratch.WriteFile("photo.jpg", Jpeg(20, 10));
  ASSERT_TRUE(insertAt(3, path));
  std::filesystem::rename(scratch.WriteFile("next.jpg", Jpeg(30, 20)), path);
  ASSERT_TRUE(insertAt(4, path));
  std::filesystem::rename(scratch.WriteFile("next.jpg", Jpeg(40, 30)), path);
  ASSERT_TRUE(insertAt(5, path));
  ASSERT_TRUE(insertAt(6, copy));
  const std::vector<TSheetPicture>& pictures = service.ActiveWorkbook()->Pictures;
  ASSERT_EQ(pictures.size(), 6u);
  EXPECT_EQ(pictures[1].Row, 2u);
  const int sizes[][2] = {{40, 30}, {40, 30}, {20, 10}, {30, 20}, {40, 30}, {40, 30}};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pictures[i].Width, static_cast<std::uint32_t>(sizes[i][0]));
    EXPECT_EQ(pictures[i].Bytes, Jpeg(sizes[i][0], sizes[i][1]));
  }
  // Held once each: the first picture, the second and the third.
  const auto first = pictures[0].File, second = pictures[2].File, third = pictures[3].File;
  const std::vector<std::shared_ptr<const TSheetPictureFile>> held = {first, first, second,
                                                                      third, first, first};
  for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].File, held[i]) << i;
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
  EXPECT_NE(first, third);

  ASSERT_EQ(service.Execute("System", "[NEW(1)]"), TDdeExecuteResult::Accepted);
  ASSERT_TRUE(insertAt(1, path));
  const std::vector<TSheetPicture>& next = service.ActiveWorkbook()->Pictures;
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].Width, 40u);
  EXPECT_NE(next[0].File, first);
  const std::string cut = Jpeg(60, 40, {.Busy = true});
  scratch.WriteFile("photo.jpg", cut.substr(0, cut.size() / 2));
  ASSERT_EQ(service.Execute("System", "[NEW(1)]"), TDdeExecuteResult::Accepted);
  EXPECT_FALSE(insertAt(1, path));
  EXPECT_TRUE(service.ActiveWorkbook()->Pictures.empty());
}

}  // namespace
