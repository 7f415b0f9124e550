/*
 * Exercises the byte- and bit-level helpers for database images, then the routines that read and
 * rewrite a database file on disk. The image helpers are checked on small in-memory buffers, where
 * a bad offset must fail without touching the buffer. The file tests work in a temporary folder:
 * updateDatabaseFile hands the file's content to a callback, and its result reaches the disk only
 * when the callback returns true and the write, flush and rename go through. The last test forces
 * those three steps to fail through the process-wide fault hook, which must be cleared before
 * other file work runs.
 */
#include "database/db_file.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/fault_seam.h"
#include "support/recording_host.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

// A file that cannot be read comes back as empty Bytes, so comparing it with non-empty content
// fails the test.
Bytes readAll(const fs::Path& p) {
  return fs::readFile(p).valueOr(Bytes{});
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test runs on.
void writeAll(const fs::Path& p, const Bytes& data) {
  ASSERT_TRUE(fs::writeFileAtomic(p, data));
}

// Clears the process-wide fault hook however the test ends.
struct FaultHookGuard {
  explicit FaultHookGuard(fs::FaultHook hook) { fs::setFaultHook(std::move(hook)); }
  ~FaultHookGuard() { fs::setFaultHook({}); }
};

TEST(LongTest, WriteLongStoresLittleEndianAndReadsBack) {
  Bytes image(8, 0xCC);
  ASSERT_TRUE(WriteLong(image, 2, 20000080));
  EXPECT_EQ(image, (Bytes{0xCC, 0xCC, 0x50, 0x2D, 0x31, 0x01, 0xCC, 0xCC}));
  EXPECT_EQ(ReadLong(image, 2), 20000080);
  // Offset 4 is the last that fits four bytes into eight; the write also covers the upper half of
  // the value stored at 2.
  ASSERT_TRUE(WriteLong(image, 4, -2));
  EXPECT_EQ(ReadLong(image, 4), -2);
}

TEST(LongTest, OffsetsOutsideTheImageFailAndChangeNothing) {
  Bytes image(8, 0xCC);
  // Offset 5 leaves only three bytes, and 1 << 40 would turn into a valid 0 if the offset were cut
  // to 32 bits.
  for (std::int64_t offset :
       {std::int64_t(-1), std::int64_t(5), std::int64_t(8), std::int64_t(1) << 40}) {
    SCOPED_TRACE(offset);
    EXPECT_FALSE(ReadLong(image, offset));
    EXPECT_FALSE(WriteLong(image, offset, 1));
    EXPECT_EQ(image, Bytes(8, 0xCC));
  }
  EXPECT_TRUE(ReadLong(image, 4));
}

TEST(InsertBytesTest, InsertsIntoACopy) {
  const Bytes image{1, 2, 3, 4};
  // The arguments are the count of zero bytes, then the position: two zeros go in before index 1.
  // Position 4, the image's size, appends; position 5 fails.
  EXPECT_EQ(InsertBytes(image, 2, 1), (Bytes{1, 0, 0, 2, 3, 4}));
  EXPECT_EQ(InsertBytes(image, 2, 4), (Bytes{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(InsertBytes(image, 0, 2), image);
  EXPECT_FALSE(InsertBytes(image, 1, 5));
}

TEST(SetBitsTest, StoresTheLowBitsMostSignificantFirst) {
  struct Case {
    std::int32_t value;
    int width;
    std::vector<bool> expected;
  };
  auto bitsOf = [](std::uint32_t v, int width) {
    std::vector<bool> out;
    for (int k = width - 1; k >= 0; --k) out.push_back((v >> k) & 1);
    return out;
  };
  // Worked values: 300000 - 262144 (2^18) = 37856 is what 18 bits keep, while the negative values
  // are stored as all zeros rather than in two's complement.
  const Case cases[] = {
      {2004, 11, {1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0}},
      {300000, 18, bitsOf(37856, 18)},  // bits above the width are dropped
      {-5, 8, std::vector<bool>(8, false)},
      {-4, 8, std::vector<bool>(8, false)},
      {1, 1, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::array<bool, 64> bits{};
    ASSERT_TRUE(SetBits(bits, 5, c.value, c.width));
    // Looks at all 64 bits, so a write that spills outside 5 to 5 + width - 1 is caught too.
    for (int i = 0; i < 64; ++i) {
      bool want = i >= 5 && i < 5 + c.width ? bool(c.expected[std::size_t(i - 5)]) : false;
      EXPECT_EQ(bits[std::size_t(i)], want) << "bit " << i;
    }
  }
  std::array<bool, 64> bits{};
  // 60 + 5 = 65 runs one bit past the array.
  EXPECT_FALSE(SetBits(bits, 60, 1, 5));
  EXPECT_FALSE(SetBits(bits, -1, 1, 2));
}

TEST(PackBitsTest, MostSignificantBitFirst) {
  std::array<bool, 10> bits{};
  bits[0] = bits[7] = bits[9] = true;
  // Bits 0 and 7 give 0x80 + 0x01; bit 9 is the second highest of the next byte, 0x40, whose six
  // missing bits are filled with zeros.
  EXPECT_EQ(PackBits(bits), (Bytes{0x81, 0x40}));
}

TEST(UnsignedCharCodeTest, NegativeCodesWrap) {
  // Negative codes gain 65536: -1 becomes 65535.
  EXPECT_EQ(UnsignedCharCode(-1), 65535);
  EXPECT_EQ(UnsignedCharCode(-32768), 32768);
  EXPECT_EQ(UnsignedCharCode(0x20AC), 0x20AC);
}

TEST(ReadFileBytesTest, RangesAndEmptyFiles) {
  TempDir dir;
  writeAll(dir / "a.db", Bytes{1, 2, 3, 4, 5});
  auto file = fs::File::open(dir / "a.db", fs::File::Mode::Read);
  ASSERT_TRUE(file);
  EXPECT_EQ(ReadFileBytes(*file, 0, -1), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(ReadFileBytes(*file, 3, -1), (Bytes{4, 5}));
  EXPECT_EQ(ReadFileBytes(*file, 1, 2), (Bytes{2, 3}));
  // Only one byte is left at offset 4, so asking for two fails instead of giving a short result.
  EXPECT_FALSE(ReadFileBytes(*file, 4, 2));
  EXPECT_FALSE(ReadFileBytes(*file, 5, -1));  // nothing left: empty result
  EXPECT_FALSE(ReadFileBytes(*file, -1, 2));

  ASSERT_TRUE(fs::File::open(dir / "empty.db", fs::File::Mode::Create));
  auto empty = fs::File::open(dir / "empty.db", fs::File::Mode::Read);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(ReadFileBytes(*empty, 0, -1));
}

TEST(UpdateDatabaseFileTest, ShrunkImageLeavesNoStaleTail) {
  TempDir dir;
  const Bytes original{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  writeAll(dir / "x.db", original);
  EXPECT_TRUE(updateDatabaseFile(dir / "x.db", [](Bytes& image) {
    // Drops indexes 2 to 9, leaving four of twelve bytes; writing over the old file in place
    // without truncating it would keep the last eight.
    image.erase(image.begin() + 2, image.begin() + 10);
    return true;
  }));
  EXPECT_EQ(readAll(dir / "x.db"), (Bytes{1, 2, 11, 12}));
}

TEST(UpdateDatabaseFileTest, FailuresLeaveTheFileAsItWas) {
  TempDir dir;
  const Bytes original{1, 2, 3, 4};
  writeAll(dir / "x.db", original);
  int calls = 0;
  auto grow = [&](Bytes& image) {
    ++calls;
    image.push_back(9);
    return true;
  };

  // The change itself refuses.
  EXPECT_FALSE(updateDatabaseFile(dir / "x.db", [](Bytes& image) {
    // Edits the image before refusing, to show that a refused edit never reaches the disk.
    image[0] = 0;
    return false;
  }));
  EXPECT_EQ(readAll(dir / "x.db"), original);

  // A missing database is not created.
  EXPECT_FALSE(updateDatabaseFile(dir / "missing.db", grow));
  EXPECT_FALSE(fs::fileExists(dir / "missing.db"));

  // An empty database is not valid.
  ASSERT_TRUE(fs::File::open(dir / "empty.db", fs::File::Mode::Create));
  EXPECT_FALSE(updateDatabaseFile(dir / "empty.db", grow));
  // The callback would have succeeded, so a zero count shows that both files were turned down
  // before it ran.
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(fs::fileSize(dir / "empty.db"), 0u);
}

TEST(UpdateDatabaseFileTest, EachRefusedWriteStepKeepsTheOriginalByteIdentical) {
  for (fs::FileOp failing : {fs::FileOp::Write, fs::FileOp::Flush, fs::FileOp::Rename}) {
    SCOPED_TRACE(int(failing));
    TempDir dir;
    const Bytes original{1, 2, 3, 4, 5, 6, 7, 8};
    writeAll(dir / "x.db", original);
    {
      // Installed only after the original is written, since that write would hit the same fault;
      // the inner scope removes the hook before the file is read back.
      FaultHookGuard guard([&](fs::FileOp op, const fs::Path&) { return op == failing; });
      EXPECT_FALSE(updateDatabaseFile(dir / "x.db", [](Bytes& image) {
        image.resize(3);
        return true;
      }));
    }
    EXPECT_EQ(readAll(dir / "x.db"), original);
    // Nothing left behind beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1);
  }
}

}  // namespace
}  // namespace tw
