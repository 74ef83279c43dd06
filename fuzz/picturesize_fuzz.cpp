// The sizes of pictures placed on a sheet, on arbitrary bytes: nothing may crash, a size found
// lies within the picture bounds, and a picture refused says why. Memory and time stay within
// the fuzzer's limits whatever a header claims (a progressive JPEG of a few hundred bytes
// claiming 8192 x 8192 once took seconds and hundreds of megabytes; a header claiming
// 4096 x 4096 padded with comments must end at the first scan that runs out of data).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "platform/picturesize.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const char* refusal = nullptr;
  const std::optional<TPictureSize> found = DecodePictureSize(bytes, &refusal);
  if (found)
    Require(WithinPictureBounds(found->Width, found->Height));
  else
    Require(refusal != nullptr && *refusal != '\0');
  return 0;
}
