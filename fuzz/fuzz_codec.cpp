// The 10FB decompressor on any block; what it accepts must survive a round trip through the
// compressor. The input also goes through the compressor itself.
#include "codec/codec.h"
#include "fuzz_support.h"

using namespace tw;

TW_FUZZ_TARGET(codec) {
  std::span<const uint8_t> input(data, size);
  auto declared = codec::declaredSize(input);
  TW_FUZZ_CHECK(declared.has_value() == codec::hasHeader(input));
  if (auto plain = codec::decompress(input)) {
    TW_FUZZ_CHECK(declared && *declared == plain->size());
    auto again = codec::compress(*plain, codec::Level::Fast);
    auto back = codec::decompress(again);
    TW_FUZZ_CHECK(back && *back == *plain);
  }
  auto packed = codec::compress(input, size < 2048 ? codec::Level::Default : codec::Level::Fast);
  auto unpacked = codec::decompress(packed);
  TW_FUZZ_CHECK(unpacked && unpacked->size() == size &&
                std::equal(unpacked->begin(), unpacked->end(), input.begin()));
  return 0;
}
