// Content compared piece by piece: a difference is found wherever it lies (the first byte, either
// side of a window's edge, the last byte), whichever side lies in memory or in a file.
#include "core/game/content_compare.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tw::test {
namespace {

Bytes numbered(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return out;
}

enum class Side { Memory, File };

// The content at a range inside a larger file, as an archive entry lies: bytes around it that
// differ from it, so a read that ignores the offset is caught.
struct Placed {
  Bytes bytes;
  ContentSource source;
};
Placed place(const TempDir& dir, const std::string& name, Side side, const Bytes& content) {
  Placed out{content, {}};
  if (side == Side::Memory) {
    out.source.bytes = out.bytes;
    return out;
  }
  Bytes file(content.size() + 300, 0xEE);
  std::copy(content.begin(), content.end(), file.begin() + 100);
  EXPECT_TRUE(fs::writeFileAtomic(dir / name, file));
  out.source.range = fs::FileRange{dir / name, 100, content.size()};
  return out;
}

TEST(ContentCompare, FindsAOneByteDifferenceAnywhereOnEitherSide) {
  constexpr size_t kWindow = 4096;
  constexpr size_t kSize = 3 * kWindow + 5;
  struct Case {
    const char* what;
    std::optional<size_t> changed;  // the byte changed on the right; none: the same content
  };
  const Case cases[] = {
      {"the same bytes", std::nullopt},
      {"the first byte", 0},
      {"the last byte of a window", kWindow - 1},
      {"the first byte of the next window", kWindow},
      {"the first byte of the last, short window", 3 * kWindow},
      {"the last byte", kSize - 1},
  };
  TempDir dir;
  for (Side left : {Side::Memory, Side::File}) {
    for (Side right : {Side::Memory, Side::File}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (left == Side::File ? ", file" : ", memory") +
                     (right == Side::File ? " against file" : " against memory"));
        Bytes other = numbered(kSize);
        if (c.changed) other[*c.changed] ^= 0x01;
        const Placed a = place(dir, "a", left, numbered(kSize));
        const Placed b = place(dir, "b", right, other);
        EXPECT_EQ(sameBytes(a.source, b.source, kWindow), !c.changed);
        EXPECT_EQ(sameBytes(b.source, a.source, kWindow), !c.changed);
      }
    }
  }
}

TEST(ContentCompare, TheProgramsOwnWindowFindsADifferenceAtItsEdgeAndAtTheEnd) {
  TempDir dir;
  const size_t size = 2 * kCompareWindow + 3;
  for (size_t at : {kCompareWindow - 1, kCompareWindow, size - 1}) {
    SCOPED_TRACE(at);
    Bytes other = numbered(size);
    other[at] ^= 0x80;
    const Placed a = place(dir, "a", Side::File, numbered(size));
    const Placed b = place(dir, "b", Side::File, other);
    EXPECT_EQ(sameBytes(a.source, b.source), false);
    const Placed c = place(dir, "c", Side::File, numbered(size));
    EXPECT_EQ(sameBytes(a.source, c.source), true);
  }
}

TEST(ContentCompare, SizesFirstAndAnUnreadableSideTellsNothing) {
  TempDir dir;
  const Placed a = place(dir, "a", Side::File, numbered(1000));
  const Placed shorter = place(dir, "b", Side::Memory, numbered(999));
  EXPECT_EQ(sameBytes(a.source, shorter.source), false);
  // A file that is gone: of another size it is different without being read; of the same size
  // nothing is known.
  ContentSource gone;
  gone.range = fs::FileRange{dir / "gone", 0, 999};
  EXPECT_EQ(sameBytes(a.source, gone), false);
  gone.range->length = 1000;
  EXPECT_EQ(sameBytes(a.source, gone), std::nullopt);
  // A range reaching past the end of its file cannot be read whole.
  ContentSource past;
  past.range = fs::FileRange{dir / "a", 400, 1000};  // the file holds 1,300 bytes
  EXPECT_EQ(sameBytes(a.source, past), std::nullopt);
  EXPECT_EQ(sameBytes(ContentSource{}, ContentSource{}), true);
}

}  // namespace
}  // namespace tw::test
