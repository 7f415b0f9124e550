// The 10FB decompressor on any block; what it accepts must survive a round trip through the
// compressor at its cheap level. (Only then: every compressor call allocates its match tables,
// which would otherwise cost more than the decoding under test.)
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
  return 0;
}
