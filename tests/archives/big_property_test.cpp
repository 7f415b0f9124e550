// Random sequences of SetData on archives of each kind: after every call each entry reads back
// what was last written to it, no two entries' data overlap, no free segment covers data, and the
// index records in the file match the index in memory. After closing, a fresh open agrees.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "archives/big.h"
#include "archives/big_builder.h"
#include "big_fixtures.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

enum class Kind { Plain, CompressedEntries, WholeCompressed };

struct PropertyCase {
  Kind kind;
  uint32_t seed;
};

// Content of a size drawn to hit every path: empty, tiny, around the 10240-byte threshold, and
// large enough to need a place behind the last entry. Half of it is compressible.
Bytes randomContent(std::mt19937& rng) {
  static const size_t sizes[] = {0, 1, 15, 16, 100, 1000, 10000, 10240, 10257, 12000, 40000};
  size_t n = sizes[rng() % std::size(sizes)];
  if (rng() % 3 == 0) n += rng() % 5000;
  Bytes b = test::pattern(n, rng());
  if (rng() % 2)
    for (size_t i = 0; i < n; i += 2) b[i] = uint8_t(i / 64);
  if (n >= 2 && (b[0] == 0x10 || b[0] == 0x90) && b[1] == 0xFB) b[1] = 0;
  return b;
}

void checkAgainst(CBig& big, const std::map<std::string, Bytes>& model) {
  const uint64_t fileSize = *fs::fileSize(big.OpenedFile);
  const auto& e = big.entries();
  for (const auto& [name, content] : model) {
    auto got = big.GetData(name);
    ASSERT_TRUE(got) << name;
    ASSERT_EQ(*got, content) << name;
  }
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].dataLength == 0) continue;
    ASSERT_GE(e[i].dataOffset, big.HeaderLength());
    ASSERT_LE(uint64_t(e[i].dataOffset + e[i].dataLength), fileSize);
    for (size_t j = i + 1; j < e.size(); ++j) {
      if (e[j].dataLength == 0) continue;
      ASSERT_FALSE(e[i].dataOffset < e[j].dataOffset + e[j].dataLength &&
                   e[j].dataOffset < e[i].dataOffset + e[i].dataLength)
          << e[i].Name << " / " << e[j].Name;
    }
    for (const auto& s : big.FreeSegments().segments())
      ASSERT_FALSE(s.Offset < e[i].dataOffset + e[i].dataLength &&
                   e[i].dataOffset < s.Offset + s.Length)
          << e[i].Name;
  }
  // The file's index (read by a second, read-only opening of the open file) matches memory.
  CBig onDisk;
  ASSERT_TRUE(onDisk.OpenBig(big.OpenedFile, CBig::Access::ReadOnly));
  ASSERT_EQ(onDisk.entries().size(), e.size());
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(onDisk.entries()[i].Name, e[i].Name);
    EXPECT_EQ(onDisk.entries()[i].dataOffset, e[i].dataOffset);
    EXPECT_EQ(onDisk.entries()[i].dataLength, e[i].dataLength);
  }
  EXPECT_EQ(onDisk.ArchiveSize(), big.ArchiveSize());
}

class SetDataSequences : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(SetDataSequences, KeepTheArchiveConsistent) {
  const auto [kind, seed] = GetParam();
  std::mt19937 rng(seed);
  test::TempDir dir;
  const auto path = dir / "p.big";

  std::vector<BigSourceEntry> src;
  std::map<std::string, Bytes> model;
  for (int i = 0; i < 14; ++i) {
    std::string name = "data\\file" + std::to_string(i) + ".bin";
    Bytes content = randomContent(rng);
    if (content.size() < 2 && kind != Kind::Plain) content = test::pattern(30, uint32_t(i));
    model[name] = content;
    src.push_back({name, content, kind == Kind::CompressedEntries && i % 3 != 0});
  }
  BigBuildOptions options;
  options.compressWhole = kind == Kind::WholeCompressed;
  options.trailingBytes = rng() % 2 ? 25000 : 0;
  ASSERT_TRUE(writeBigArchive(path, src, options));

  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  checkAgainst(big, model);
  for (int step = 0; step < 60; ++step) {
    const auto& name = src[rng() % src.size()].name;
    Bytes content = randomContent(rng);
    ASSERT_EQ(big.SetData(name, content), BigSetResult::Written) << "step " << step;
    model[name] = content;
    checkAgainst(big, model);
    if (HasFatalFailure()) FAIL() << "seed " << seed << " step " << step;
  }
  ASSERT_TRUE(big.CloseBig());

  CBig reopened;
  ASSERT_TRUE(reopened.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_EQ(reopened.WholeCompressed(), kind == Kind::WholeCompressed);
  for (const auto& [name, content] : model) EXPECT_EQ(*reopened.GetData(name), content) << name;
}

std::vector<PropertyCase> cases() {
  std::vector<PropertyCase> out;
  for (Kind kind : {Kind::Plain, Kind::CompressedEntries, Kind::WholeCompressed})
    for (uint32_t seed = 1; seed <= 8; ++seed) out.push_back({kind, seed});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<PropertyCase>& param_info) {
  static const char* const kKinds[] = {"Plain", "CompressedEntries", "WholeCompressed"};
  return std::string(kKinds[int(param_info.param.kind)]) + "_" +
         std::to_string(param_info.param.seed);
}

INSTANTIATE_TEST_SUITE_P(Big, SetDataSequences, ::testing::ValuesIn(cases()), caseName);

}  // namespace
}  // namespace tw
