// The FAT index loader on any file, then sizes set, saved and read back. Layout of an input: the
// number of names, per name its text and a size, then the index image. Every byte outside the
// records must stay as it was; every size set must be found again after the save.
#include <map>

#include "archives/fat.h"
#include "fuzz_support.h"

using namespace tw;

TW_FUZZ_TARGET(fat) {
  static CFat fat;  // one hash module for the whole run: starting the emulator is slow

  fuzz::Input in(data, size);
  std::vector<std::pair<std::string, uint32_t>> sets(in.u8() % 9);
  for (auto& [name, value] : sets) {
    name = in.text(63);
    value = in.u32();
  }
  const Bytes image = in.restBytes();
  const auto parsed = parseFatLayout(image);
  if (parsed.layout) {
    const uint64_t end = uint64_t(parsed.layout->recordsOffset) +
                         uint64_t(parsed.layout->recordCount) * kFatRecordSize;
    TW_FUZZ_CHECK(end <= image.size());
  }
  const auto path = fuzz::writeScratch("fifa.fat", image);
  const bool loaded = bool(fat.LoadFile(path));
  TW_FUZZ_CHECK(loaded == parsed.layout.has_value());
  if (!loaded) {
    TW_FUZZ_CHECK(fat.SetFileSize("anything", 1) == FatSizeResult::NotLoaded && !fat.SaveFile());
    TW_FUZZ_CHECK(fuzz::readScratch(path) == image);
    return 0;
  }
  std::map<uint32_t, int32_t> expected;  // key -> size field
  for (const auto& [name, value] : sets) {
    auto key = fatHash(fat.hashModule(), name);
    TW_FUZZ_CHECK(key.has_value());
    const bool set = fat.SetFileSize(name, value) == FatSizeResult::Set;
    if (value > kFatMaxFileSize) TW_FUZZ_CHECK(!set);
    if (set) {
      expected[*key] = int32_t(value * 2);
      TW_FUZZ_CHECK(fat.sizeField(name) == int32_t(value * 2));
    }
  }
  TW_FUZZ_CHECK(fat.SaveFile());
  const Bytes saved = fuzz::readScratch(path);
  TW_FUZZ_CHECK(saved.size() == image.size());
  const size_t from = parsed.layout->recordsOffset;
  const size_t to = from + size_t(parsed.layout->recordCount) * kFatRecordSize;
  TW_FUZZ_CHECK(std::equal(saved.begin(), saved.begin() + long(from), image.begin()));
  TW_FUZZ_CHECK(std::equal(saved.begin() + long(to), saved.end(), image.begin() + long(to)));
  TW_FUZZ_CHECK(fat.ReloadOffsets());
  for (const auto& [name, value] : sets) {
    auto key = fatHash(fat.hashModule(), name);
    auto it = expected.find(*key);
    if (it == expected.end()) continue;
    TW_FUZZ_CHECK(fat.sizeField(name) == it->second);
    TW_FUZZ_CHECK(readFatSizeField(saved, name, fat.hashModule()) == it->second);
  }
  return 0;
}
