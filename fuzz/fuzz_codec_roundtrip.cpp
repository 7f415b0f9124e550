// The 10FB compressor on any content, at every level: each block it writes must carry a header
// that declares the content's size, and must decompress to exactly that content. (The codec
// target starts from blocks instead, so it reaches what only a damaged block holds.)
#include <algorithm>

#include "codec/codec.h"
#include "codec/pieces.h"
#include "fuzz_support.h"

using namespace tw;

TW_FUZZ_TARGET(codec_roundtrip) {
  std::span<const uint8_t> plain(data, size);
  for (auto level : {codec::Level::Fast, codec::Level::Default, codec::Level::Max}) {
    const auto packed = codec::compress(plain, level);
    TW_FUZZ_CHECK(codec::hasHeader(packed));
    TW_FUZZ_CHECK(codec::declaredSize(packed) == uint64_t(size));
    const auto back = codec::decompress(packed);
    TW_FUZZ_CHECK(back && std::equal(back->begin(), back->end(), plain.begin(), plain.end()));
    // Pieces of a quarter to the whole input put joins inside it; the first byte picks how
    // many (each piece sets up its own match finder, so more would only slow the search).
    const size_t piece = size > 0 ? size / (1 + data[0] % 4) + 1 : 1;
    const auto joined = codec::compressInPieces(plain, level, 2, piece);
    TW_FUZZ_CHECK(joined == codec::compressInPieces(plain, level, 1, piece));
    const auto again = codec::decompress(joined);
    TW_FUZZ_CHECK(again && std::equal(again->begin(), again->end(), plain.begin(), plain.end()));
  }
  return 0;
}
