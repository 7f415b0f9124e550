/*
 * Builds a complete archive image in memory and, if asked, writes it to disk. Sizes are settled
 * first: marked entries are compressed and the index is measured, which fixes every data offset
 * before a byte is appended. Header, index and data are then laid down from those same offsets, so
 * records and data agree.
 */
#include "archives/big_builder.h"

#include "codec/codec.h"

namespace tw {

namespace {

uint64_t alignUp(uint64_t value, uint64_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

Bytes buildBigImage(const std::vector<BigSourceEntry>& entries, const BigBuildOptions& options) {
  std::vector<Bytes> packed(entries.size());
  uint64_t indexEnd = 16;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].compress) packed[i] = codec::compress(entries[i].data);
    // Offset and length take 8 bytes and the closing zero one: a single entry with a 10-byte name
    // ends the index at 35, so 16-byte alignment puts its data at 48.
    indexEnd += 8 + entries[i].name.size() + 1;
  }
  std::vector<uint64_t> offsets(entries.size());
  uint64_t end = indexEnd;
  for (size_t i = 0; i < entries.size(); ++i) {
    const Bytes& stored = entries[i].compress ? packed[i] : entries[i].data;
    offsets[i] = alignUp(end, options.alignment);
    end = offsets[i] + stored.size();
  }
  const uint64_t total = end + options.trailingBytes;

  Bytes out;
  out.reserve(size_t(total));
  out.insert(out.end(), {'B', 'I', 'G', 'F'});
  appendU32be(out, uint32_t(total));
  appendU32be(out, uint32_t(entries.size()));
  appendU32be(out, uint32_t(indexEnd));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Bytes& stored = entries[i].compress ? packed[i] : entries[i].data;
    appendU32be(out, uint32_t(offsets[i]));
    appendU32be(out, uint32_t(stored.size()));
    out.insert(out.end(), entries[i].name.begin(), entries[i].name.end());
    out.push_back(0);
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    const Bytes& stored = entries[i].compress ? packed[i] : entries[i].data;
    // No offset lies below the current end, so this only pads with zeros and cuts nothing off.
    out.resize(size_t(offsets[i]), 0);
    out.insert(out.end(), stored.begin(), stored.end());
  }
  out.resize(size_t(total), 0);
  if (options.compressWhole) return codec::compress(out);
  return out;
}

bool writeBigArchive(const fs::Path& path, const std::vector<BigSourceEntry>& entries,
                     const BigBuildOptions& options) {
  return fs::writeFileAtomic(path, buildBigImage(entries, options)).ok();
}

}  // namespace tw
