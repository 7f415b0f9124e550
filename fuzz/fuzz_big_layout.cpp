// A backup's archive layout, put back into an archive it may not fit. Layout of an input: flags
// (bit 0: the archive is compressed as a whole), then the encoded layout. A layout that decodes
// encodes to the same bytes; one the restore finds not to fit writes nothing; after any other
// restore the archive opens, the entries the layout does not name keep their content and those
// it names hold what the restore was given.
#include <filesystem>
#include <system_error>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "archives/big_layout.h"
#include "codec/codec.h"
#include "fuzz_support.h"

using namespace tw;
namespace sfs = std::filesystem;

namespace {

constexpr uint64_t kMaxContent = 1 << 20;

Bytes filled(size_t n, uint8_t seed) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = uint8_t(seed + i * 7 + i / 300);
  if (n >= 2 && out[1] == 0xFB) out[1] = 0xFA;
  return out;
}

}  // namespace

TW_FUZZ_TARGET(big_layout) {
  fuzz::Input in(data, size);
  const bool whole = in.flag();
  const ByteSpan encoded = in.rest();
  auto layout = decodeBigLayout(encoded);
  if (!layout) return 0;
  TW_FUZZ_CHECK(encodeBigLayout(*layout) == Bytes(encoded.begin(), encoded.end()));

  const std::vector<BigSourceEntry> entries = {
      {"a", filled(600, 1), false}, {"b", filled(900, 2), true}, {"c", filled(300, 3), false}};
  BigBuildOptions options;
  options.compressWhole = whole;
  const Bytes image = buildBigImage(entries, options);
  const sfs::path dir = fuzz::scratchDir() / "big_layout";
  std::error_code ec;
  sfs::remove_all(dir, ec);
  sfs::create_directories(dir);
  const sfs::path path = fuzz::writeScratch("big_layout/archive.big", image);

  // What the restore is given: a compressed entry's content where its stored bytes hold one.
  std::vector<Bytes> held;
  for (const auto& e : layout->entries) {
    if (e.stored && e.length <= kMaxContent) {
      auto declared = codec::declaredSize(*e.stored);
      auto plain =
          declared && *declared <= kMaxContent ? codec::decompress(*e.stored) : std::nullopt;
      held.push_back(plain ? *plain : Bytes());
    } else {
      held.push_back(filled(size_t(std::min<uint64_t>(e.length, kMaxContent)), 9));
    }
  }
  std::vector<BigLayoutContent> contents;
  for (const auto& h : held) contents.push_back({h, std::nullopt});

  BigLayoutRestore result;
  {
    CBig big;
    TW_FUZZ_CHECK(big.OpenBig(path));
    result = big.restoreLayout(*layout, contents);
    TW_FUZZ_CHECK(big.CloseBig());
  }
  if (result == BigLayoutRestore::NotApplicable) {
    TW_FUZZ_CHECK(fuzz::readScratch(path) == image);
    return 0;
  }
  CBig big;
  TW_FUZZ_CHECK(big.OpenBig(path, CBig::Access::ReadOnly));
  for (size_t i = 0; i < entries.size(); ++i) {
    auto content = big.readEntry(int32_t(i));
    TW_FUZZ_CHECK(content);
    bool named = false;
    for (size_t k = 0; k < layout->entries.size(); ++k) {
      if (layout->entries[k].position != i) continue;
      named = true;
      if (result == BigLayoutRestore::Restored) TW_FUZZ_CHECK(*content == held[k]);
    }
    if (!named) TW_FUZZ_CHECK(*content == entries[i].data);
  }
  return 0;
}
