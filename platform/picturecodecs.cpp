#include "platform/picturecodecs.h"

#include <algorithm>
#include <cstring>
// jerror.h names libjpeg's messages; it needs jpeglib.h before it.
#include <jerror.h>

namespace {

TJpegError* ErrorOf(j_common_ptr info) {
  return reinterpret_cast<TJpegError*>(info->err);
}

// Leaves the decoder for its setjmp with the reason, unless an earlier one is known.
[[noreturn]] void Refuse(j_common_ptr info, const char* refusal) {
  TJpegError* error = ErrorOf(info);
  if (!error->Refusal) error->Refusal = refusal;
  std::longjmp(error->Jump, 1);
}

// libjpeg calls this on a fatal error; control returns to the decoder's setjmp, across
// libjpeg's own C frames only.
[[noreturn]] void OnFatalError(j_common_ptr info) {
  const int code = info->err->msg_code;
  Refuse(info, code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE
                   ? PictureRefusal::kTooMuchMemory
                   : PictureRefusal::kDamaged);
}

// Every message passes here (warnings at level -1); a warning that data ran out ends decoding.
void OnEmitMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (ErrorOf(info)->WholeDataOnly && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER))
    Refuse(info, PictureRefusal::kCutShort);
  ++info->err->num_warnings;
}

// Called by libjpeg as it goes; a progressive JPEG past its scan bound is a fatal error.
void OnProgress(j_common_ptr info) {
  if (info->is_decompressor &&
      reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxJpegScans)
    Refuse(info, PictureRefusal::kTooManyScans);
}

// Every 8 x 8 block of a component at full resolution takes at least one bit of
// Huffman-coded data (the code of its DC coefficient, in a sequential scan and in the first DC
// scan of a progressive one), so a JPEG holds at most 512 pixels a byte of its file.
constexpr std::uint64_t kMaxJpegPixelsPerByte = 64 * 8;

}  // namespace

void InstallJpegErrorManager(jpeg_decompress_struct* info, TJpegError* error, bool wholeDataOnly) {
  info->err = jpeg_std_error(&error->Manager);
  error->Manager.error_exit = OnFatalError;
  error->Manager.emit_message = OnEmitMessage;
  error->Refusal = nullptr;
  error->WholeDataOnly = wholeDataOnly;
}

bool AcceptJpegHeader(jpeg_decompress_struct* info, TJpegError* error, std::size_t size) {
  const std::uint64_t width = info->image_width;
  const std::uint64_t height = info->image_height;
  error->Refusal = PictureBoundsRefusal(width, height);
  // Arithmetic-coded data can take far less than a bit a block, so its size bounds nothing;
  // the picture readers of desktop spreadsheet programs commonly refuse it too.
  if (!error->Refusal && info->arith_code) error->Refusal = PictureRefusal::kArithmeticJpeg;
  if (!error->Refusal && width * height > kMaxJpegPixelsPerByte * size)
    error->Refusal = PictureRefusal::kMoreThanItsData;
  if (error->Refusal) return false;
  info->mem->max_memory_to_use = kMaxJpegMemory;
  error->Progress = {};
  error->Progress.progress_monitor = OnProgress;
  info->progress = &error->Progress;
  return true;
}

int ReadGifMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* source = static_cast<TGifMemory*>(gif->UserData);
  const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t n = std::min(wanted, source->Size - source->Position);
  std::memcpy(buffer, source->Data + source->Position, n);
  source->Position += n;
  return static_cast<int>(n);
}

const ColorMapObject* ReadFirstGifDescriptor(GifFileType* gif, int* transparent) {
  *transparent = -1;
  if (gif->SWidth <= 0 || gif->SHeight <= 0 ||
      !WithinPictureBounds(static_cast<std::uint64_t>(gif->SWidth),
                           static_cast<std::uint64_t>(gif->SHeight)))
    return nullptr;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return nullptr;
    if (record == TERMINATE_RECORD_TYPE) return nullptr;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return nullptr;
      // The graphic control block of the image that follows: flags, delay, transparent index.
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
        *transparent = (block[1] & 0x01) ? block[4] : -1;
      while (block)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return nullptr;
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return nullptr;
    const GifImageDesc& desc = gif->Image;
    const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    // Decoding takes time in proportion to the image, also where it lies off the screen.
    if (!colours || desc.Width <= 0 || desc.Height <= 0 ||
        !WithinPictureBounds(static_cast<std::uint64_t>(desc.Width),
                             static_cast<std::uint64_t>(desc.Height)))
      return nullptr;
    return colours;
  }
}
