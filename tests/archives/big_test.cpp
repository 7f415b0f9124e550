// CBig: opening (and refusing malformed files), lookups, replacing entries in place, closing.
#include "archives/big.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "archives/big_builder.h"
#include "big_fixtures.h"
#include "codec/codec.h"
#include "platform/fault_seam.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::pattern;
using test::rawBig;
using test::RawEntry;
using test::readBytes;
using test::slice;
using test::writeBytes;
namespace stdfs = std::filesystem;

// The fault hook is shared by the whole program, so a guard installs it for one scope and puts an
// empty hook back at the end. It doesn't restore an earlier hook: a guard nested inside another
// would leave the outer scope without its fault. A hook that returns true makes that file
// operation fail.
struct FaultGuard {
  explicit FaultGuard(fs::FaultHook hook) { fs::setFaultHook(std::move(hook)); }
  ~FaultGuard() { fs::setFaultHook({}); }
};

// A literal converts to string_view up to its first zero byte, so binary content with zeros in it
// has to be built another way, as the malformed cases do with appendU32be and push_back.
Bytes bytesOf(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Every non-empty entry's span lies in the file, after the index, and overlaps no other's.
void expectSound(const CBig& big, uint64_t fileSize) {
  const auto& e = big.entries();
  for (size_t i = 0; i < e.size(); ++i) {
    // An empty entry owns no bytes, so its offset may coincide with another entry's or with a free
    // segment without harm.
    if (e[i].dataLength == 0) continue;
    EXPECT_LE(uint64_t(e[i].dataOffset + e[i].dataLength), fileSize) << e[i].Name;
    // Starting at i + 1 tests each pair once; the overlap condition is symmetric, so the reverse
    // order would add nothing.
    for (size_t j = i + 1; j < e.size(); ++j) {
      if (e[j].dataLength == 0) continue;
      // Spans are half-open, so entries that merely touch pass: one at 100 with 4900 bytes ends at
      // 5000, and a neighbour starting at 5000 doesn't overlap it.
      EXPECT_FALSE(e[i].dataOffset < e[j].dataOffset + e[j].dataLength &&
                   e[j].dataOffset < e[i].dataOffset + e[i].dataLength)
          << e[i].Name << " overlaps " << e[j].Name;
    }
    // A free segment that covers live data does no damage by itself; the next SetData that picks
    // the segment would write over the entry. Checking the list here catches the mistake before
    // any content is lost.
    for (const auto& s : big.FreeSegments().segments())
      EXPECT_FALSE(s.Offset < e[i].dataOffset + e[i].dataLength &&
                   e[i].dataOffset < s.Offset + s.Length)
          << "free segment at " << s.Offset << " covers " << e[i].Name;
  }
}

// ---- Where SetData puts an entry -------------------------------------------------------------

struct PlaceCase {
  // Becomes the suffix of the gtest name through the lambda at the end of the table, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  // The entry being replaced must come first and be called "x": the tests look it up by that name
  // but read its offset from entries()[0].
  std::vector<RawEntry> entries;
  // The whole length of the file, which may exceed the end of the last entry's data: 40000 with y
  // ending at 30100 leaves trailing room.
  size_t fileSize;
  size_t newSize;
  int64_t expectOffset;
  int64_t expectArchiveSize;  // -1: the header's field is left as it was
};

class SetDataPlacement : public ::testing::TestWithParam<PlaceCase> {};

// Checks the result three times over: in the index in memory after SetData, in the raw bytes after
// closing, and through a second opening that has to parse the index from the file. The neighbours
// are read back too, since a wrong place would show up as damage to them.
TEST_P(SetDataPlacement, PutsTheEntryWhereExpected) {
  const PlaceCase& c = GetParam();
  test::TempDir dir;
  const auto path = dir / "a.big";
  const Bytes original = rawBig(c.entries, c.fileSize);
  writeBytes(path, original);

  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  // Taken by value because SetData changes the entry, and the old offset and length are needed
  // below to find the place that was left.
  const BigEntry before = big.entries()[0];
  // The seed differs from those of the stored entries, so content that was never written can't
  // pass for the new one, even where the size stays the same.
  const Bytes content = pattern(c.newSize, 7);
  ASSERT_EQ(big.SetData("x", content), BigSetResult::Written);
  EXPECT_EQ(big.entries()[0].dataOffset, c.expectOffset);
  EXPECT_EQ(*big.GetData("x"), content);
  // The close has to come before the file is read: the place a moved entry left is cleared while
  // closing, not during SetData.
  ASSERT_TRUE(big.CloseBig());

  const Bytes after = readBytes(path);
  // Bytes 4 to 7 of the header hold the archive size, big-endian. For -1 the expected value is the
  // length of the file as first written, such as 500 for the entry that shrinks from 300 to 10
  // bytes.
  EXPECT_EQ(loadU32be(after.data() + 4),
            uint32_t(c.expectArchiveSize < 0 ? original.size() : size_t(c.expectArchiveSize)));
  EXPECT_EQ(slice(after, size_t(c.expectOffset), content.size()), content);
  if (c.expectOffset != before.dataOffset) {  // a moved entry's old bytes are cleared
    EXPECT_EQ(slice(after, size_t(before.dataOffset), size_t(before.dataLength)),
              Bytes(size_t(before.dataLength), 0));
  }

  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_EQ(again.entries()[0].dataOffset, c.expectOffset);
  EXPECT_EQ(again.entries()[0].dataLength, int64_t(content.size()));
  EXPECT_EQ(*again.GetData("x"), content);
  // Starts at 1 because entry 0 is x, whose content was replaced.
  for (size_t i = 1; i < c.entries.size(); ++i)
    EXPECT_EQ(*again.GetData(c.entries[i].name), c.entries[i].data) << c.entries[i].name;
  expectSound(again, after.size());
}

// The same content copied from a range of another file lands where SetData puts it.
TEST_P(SetDataPlacement, ContentFromAnotherFileLandsWhereSetDataPutsIt) {
  // Runs the same table through setDataFrom, so both ways of supplying content must agree on the
  // place. No expected offset is stated a second time; a change of the placement rule is made in
  // the table alone.
  const PlaceCase& c = GetParam();
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig(c.entries, c.fileSize));
  const Bytes content = pattern(c.newSize, 7);
  Bytes source = pattern(13, 9);  // bytes before and after the range must not be copied
  source.insert(source.end(), content.begin(), content.end());
  source.resize(source.size() + 5, 0xEE);
  writeBytes(dir / "source.bin", source);

  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  const BigEntry before = big.entries()[0];
  // The range starts at 13, behind the leading filler, and stops before the five 0xEE bytes. An
  // offset that was ignored or a copy that ran to the end of the source would show in the
  // comparison below.
  ASSERT_EQ(big.setDataFrom("x", {dir / "source.bin", 13, content.size()}), BigSetResult::Written);
  EXPECT_EQ(big.entries()[0].dataOffset, c.expectOffset);
  ASSERT_TRUE(big.CloseBig());
  const Bytes after = readBytes(path);
  EXPECT_EQ(slice(after, size_t(c.expectOffset), content.size()), content);
  if (c.expectOffset != before.dataOffset) {
    EXPECT_EQ(slice(after, size_t(before.dataOffset), size_t(before.dataLength)),
              Bytes(size_t(before.dataLength), 0));
  }
  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_EQ(*again.GetData("x"), content);
  expectSound(again, after.size());
}

// Places other than a rewrite in position are rounded up to a multiple of 16. A segment starting
// at 1000 gives 1008 (63 * 16), while 1024 is a multiple already. For the empty entry, y ends at
// 64 + 100 = 164, which rounds up to 176, and 500 bytes there end the archive at 676. The size
// field moves only when the data ends beyond the old end.
INSTANTIATE_TEST_SUITE_P(
    Big, SetDataPlacement,
    ::testing::Values(
        // x is the last entry: rewritten where it lies, growing the file at its end.
        PlaceCase{"LastEntryGrowsInPlace",
                  {{"x", 200, pattern(300, 1)}, {"a", 64, pattern(100, 2)}},
                  500,
                  1000,
                  200,
                  1200},
        PlaceCase{"LastEntryShrinksInPlace",
                  {{"x", 200, pattern(300, 1)}, {"a", 64, pattern(100, 2)}},
                  500,
                  10,
                  200,
                  -1},
        // Free segment from 1000: data at 1008; from 1024: stays at 1024.
        PlaceCase{"FreeSegmentAlignedUp",
                  {{"x", 100, pattern(900, 1)}, {"y", 30000, pattern(100, 2)}},
                  40000,
                  100,
                  1008,
                  -1},
        PlaceCase{"FreeSegmentAlreadyAligned",
                  {{"x", 100, pattern(924, 1)}, {"y", 30000, pattern(100, 2)}},
                  40000,
                  100,
                  1024,
                  -1},
        // No free segment large enough: behind the last entry (5000 + 100 -> 5104).
        PlaceCase{"BehindTheLastEntry",
                  {{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}},
                  5100,
                  50,
                  5104,
                  5104 + 50},
        // Same size still moves.
        PlaceCase{"SameSizeStillMoves",
                  {{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}},
                  5100,
                  4900,
                  5104,
                  5104 + 4900},
        // An empty entry gets a place like any other.
        PlaceCase{"EmptyEntryGetsAPlace",
                  {{"x", 64, {}}, {"y", 64, pattern(100, 2)}},
                  164,
                  500,
                  176,
                  176 + 500}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- Names and lookups ----------------------------------------------------------------------

TEST(Big, NamesAreExactBytesAndTheFirstOfEqualNamesWins) {
  test::TempDir dir;
  const auto path = dir / "names.big";
  const std::string longName(600, 'n');
  // 0xE9 followed by a dot is not valid UTF-8, so a lookup that converted names would lose or
  // alter this one. The dot also ends the hex escape; a hex digit in its place would be read as
  // part of it.
  const std::string cp1252Name = "caf\xE9.dat";
  std::vector<BigSourceEntry> src = {{"dup", bytesOf("first"), false},
                                     {"dup", bytesOf("second"), false},
                                     {"Case.txt", bytesOf("upper"), false},
                                     {"case.txt", bytesOf("lower"), false},
                                     {longName, bytesOf("long"), false},
                                     {cp1252Name, bytesOf("accent"), false},
                                     {"empty", {}, false}};
  ASSERT_TRUE(writeBigArchive(path, src));

  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_EQ(big.entries()[4].Name, longName);
  EXPECT_EQ(*big.GetData("dup"), bytesOf("first"));
  EXPECT_EQ(*big.GetData("Case.txt"), bytesOf("upper"));
  EXPECT_EQ(*big.GetData("case.txt"), bytesOf("lower"));
  // An unknown name yields an engaged result holding no bytes, exactly what the entry "empty"
  // yields below. Callers that must tell the two apart need EntryByName, which gives -1 for an
  // unknown name.
  EXPECT_EQ(*big.GetData("CASE.TXT"), Bytes());
  EXPECT_EQ(big.EntryByName("CASE.TXT"), -1);
  EXPECT_EQ(*big.GetData(longName), bytesOf("long"));
  EXPECT_EQ(*big.GetData(cp1252Name), bytesOf("accent"));
  EXPECT_EQ(*big.GetData("empty"), Bytes());

  EXPECT_EQ(big.SetData("dup", bytesOf("replaced")), BigSetResult::Written);
  EXPECT_EQ(big.SetData("missing", bytesOf("x")), BigSetResult::NoSuchEntry);
  ASSERT_TRUE(big.CloseBig());

  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  // Read by index because a lookup of "dup" reaches the first of the two only. The second must
  // have kept its bytes, although SetData was given a name that fits both.
  EXPECT_EQ(*again.readEntry(0), bytesOf("replaced"));
  EXPECT_EQ(*again.readEntry(1), bytesOf("second"));
}

// b and c both start at 200, the greatest offset, so the tie goes to the lower index, 1. Being
// last would normally let b be rewritten where it lies, but here that would destroy c, so sharing
// has to override the shortcut.
TEST(Big, LastEntryIsTheFirstOfEqualGreatestOffsetsAndSharedBytesSurvive) {
  test::TempDir dir;
  const auto path = dir / "shared.big";
  const Bytes shared = pattern(50, 3);
  writeBytes(path, rawBig({{"a", 64, pattern(10, 1)}, {"b", 200, shared}, {"c", 200, shared}}));

  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_EQ(big.LastEntry(), 1);
  // b shares its bytes with c: replacing b must neither overwrite nor clear c's data.
  EXPECT_EQ(big.SetData("b", pattern(80, 4)), BigSetResult::Written);
  EXPECT_EQ(*big.GetData("c"), shared);
  EXPECT_EQ(*big.GetData("b"), pattern(80, 4));
  // By now b has moved away and c is the sole owner of the bytes at 200. Replacing c must leave
  // b's new place alone, which would fail if that place were still listed as free.
  EXPECT_EQ(big.SetData("c", pattern(20, 5)), BigSetResult::Written);
  EXPECT_EQ(*big.GetData("b"), pattern(80, 4));
  EXPECT_EQ(*big.GetData("c"), pattern(20, 5));
  EXPECT_EQ(*big.GetData("a"), pattern(10, 1));
  ASSERT_TRUE(big.CloseBig());
}

// With each offset at 0, no entry stands out as last and index 0 is the answer. That makes "a"
// look like the last entry, and a rewrite in place would then start at byte 0, over the magic and
// the index.
TEST(Big, LastEntryIsZeroWhenNoEntryHasAnOffset) {
  test::TempDir dir;
  const auto path = dir / "zero.big";
  writeBytes(path, rawBig({{"a", 0, {}}, {"b", 0, {}}}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_EQ(big.LastEntry(), 0);
  // An empty entry "at offset 0" is not rewritten over the header.
  EXPECT_EQ(big.SetData("a", bytesOf("data")), BigSetResult::Written);
  EXPECT_GE(big.entries()[0].dataOffset, big.HeaderLength());
  ASSERT_TRUE(big.CloseBig());
  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  EXPECT_EQ(*again.GetData("a"), bytesOf("data"));
}

// ---- Data written behind the last entry never stays in a free segment ------------------------

TEST(Big, LastEntryGrowingOverTrailingFreeSpaceTakesItOutOfTheList) {
  test::TempDir dir;
  const auto path = dir / "trail.big";
  // The file runs 30000 bytes past the last entry: a free segment at its end.
  writeBytes(path, rawBig({{"a", 64, pattern(100, 1)}, {"L", 256, pattern(100, 2)}}, 356 + 30000));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  ASSERT_EQ(big.FreeSegments().segments().size(), 1u);
  EXPECT_EQ(big.FreeSegments().segments()[0].Offset, 356);

  const Bytes grown = pattern(20000, 3);
  // L grows from 256 to 20256 and so swallows the first 19900 bytes of the free segment that began
  // at 356.
  ASSERT_EQ(big.SetData("L", grown), BigSetResult::Written);
  EXPECT_EQ(big.entries()[1].dataOffset, 256);
  // This call exposes a stale list: if the segment still began at 356, "a" would be placed at 368,
  // in the middle of L's new data.
  ASSERT_EQ(big.SetData("a", pattern(100, 4)), BigSetResult::Written);
  EXPECT_EQ(*big.GetData("L"), grown);
  EXPECT_EQ(*big.GetData("a"), pattern(100, 4));
  expectSound(big, *fs::fileSize(path));
}

// The counterpart of growing in place: here another entry is appended, which also changes which
// entry is last. The trailing segment holds 20000 bytes and the content 25000, so it goes behind
// L, at 356 rounded up to 368, and ends at 25368.
TEST(Big, EntryAppendedOverTrailingFreeSpaceTakesItOutOfTheList) {
  test::TempDir dir;
  const auto path = dir / "trail.big";
  writeBytes(path, rawBig({{"a", 64, pattern(100, 1)}, {"L", 256, pattern(100, 2)}}, 356 + 20000));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  // Too large for the trailing segment: appended behind L, partly over that segment.
  const Bytes big1 = pattern(25000, 3);
  ASSERT_EQ(big.SetData("a", big1), BigSetResult::Written);
  EXPECT_EQ(big.entries()[0].dataOffset, 368);
  EXPECT_EQ(big.LastEntry(), 0);
  // L is no longer last, so it needs a new place. Had the old segment from 356 stayed in the list,
  // L would land at 368, on top of the data just written for "a".
  ASSERT_EQ(big.SetData("L", pattern(100, 4)), BigSetResult::Written);
  EXPECT_EQ(*big.GetData("a"), big1);
  EXPECT_EQ(*big.GetData("L"), pattern(100, 4));
  expectSound(big, *fs::fileSize(path));
}

// ---- Malformed files are refused without a read out of range or a write ------------------------

struct MalformedCase {
  const char* name;
  // A function rather than the bytes themselves, so each image is built when its test runs, not
  // when the table of parameters is set up.
  std::function<Bytes()> make;
};

// Starts from a sound archive and overwrites one big-endian field, so each case has a single
// reason to be refused. The header takes 16 bytes, with size at 4, count at 8 and index length at
// 12. The record of "a" follows at 16: offset, length and a two-byte name, 10 bytes in all. That
// puts b's offset at 26 and its length at 30.
Bytes patched(size_t at, uint32_t value) {
  Bytes b = rawBig({{"a", 64, pattern(100, 1)}, {"b", 164, pattern(50, 2)}});
  storeU32be(b.data() + at, value);
  return b;
}

class MalformedArchive : public ::testing::TestWithParam<MalformedCase> {};

// Refusal must leave no trace: the bytes are unchanged, the archive isn't open and the directory
// still holds one file, so no working copy was left behind. SuppressError stays false here, in
// contrast to a run-time error such as a missing file.
TEST_P(MalformedArchive, IsRefusedLikeANonBigFile) {
  test::TempDir dir;
  const auto path = dir / "bad.big";
  const Bytes bytes = GetParam().make();
  writeBytes(path, bytes);
  CBig big;
  const BigOpenResult opened = big.OpenBig(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().fault, BigOpenFault::NotBig);
  EXPECT_EQ(opened.error().error.path, path);
  EXPECT_FALSE(big.SuppressError);
  EXPECT_FALSE(big.isOpen());
  EXPECT_EQ(readBytes(path), bytes);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()), 1);
}

// The sound file is 214 bytes long, so a length of 51 for b at 164 reaches 215, one byte too far.
// The offset 0xFFFFFFF0 plus 50 would wrap to 34 in 32 bits and look valid, so the sum needs a
// wider type. Offset 20 for "a" points into its own index record.
INSTANTIATE_TEST_SUITE_P(
    Big, MalformedArchive,
    ::testing::Values(
        MalformedCase{"Empty", [] { return Bytes(); }},
        MalformedCase{"ShorterThanTheHeader", [] { return bytesOf("BIGF\0\0"); }},
        MalformedCase{"WrongMagic", [] { return patched(0, 0x42494758); }},
        MalformedCase{"CountBeyondFile", [] { return patched(8, 0x7FFFFFFF); }},
        MalformedCase{"HeaderLengthBeyondFile", [] { return patched(12, 100000); }},
        MalformedCase{"SpanBeyondFile", [] { return patched(16 + 10 + 4, 51); }},
        MalformedCase{"OffsetBeyondFile", [] { return patched(16 + 10, 0xFFFFFFF0); }},
        MalformedCase{"DataInsideTheIndex", [] { return patched(16, 20); }},
        MalformedCase{"NameWithoutZero",
                      [] {
                        // The values are archive size 40, one entry, index length 40, then a
                        // record with offset 16 and length 0. The count and index length are
                        // plausible for a file of 324 bytes, so the search for the end of the name
                        // is what has to stop: the name starts at 24 and no zero follows.
                        Bytes b = bytesOf("BIGF");
                        for (uint32_t v : {40u, 1u, 40u, 16u, 0u}) appendU32be(b, v);
                        for (int i = 0; i < 300; ++i) b.push_back('n');
                        return b;
                      }},
        MalformedCase{"DamagedCompressedImage",
                      [] {
                        // The leading 10 FB makes this a candidate for an archive compressed as a
                        // whole, so it reaches the decompressor. Its failure must be reported as
                        // NotBig, since the content is at fault and not the system.
                        Bytes b = {0x10, 0xFB, 0x00, 0x10, 0x00};
                        for (int i = 0; i < 40; ++i) b.push_back(0x05);
                        return b;
                      }},
        MalformedCase{"CompressedImageOfANonBigFile",
                      [] { return codec::compress(bytesOf("this is not an archive at all")); }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A missing file counts as a failure of the system, not of the content, hence RunTime and
// SuppressError set. The last check guards against opening in a mode that creates the file.
TEST(Big, MissingFileIsARunTimeErrorAndIsNotCreated) {
  test::TempDir dir;
  CBig big;
  const BigOpenResult opened = big.OpenBig(dir / "none.big");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().fault, BigOpenFault::RunTime);
  EXPECT_TRUE(big.SuppressError);
  EXPECT_FALSE(fs::fileExists(dir / "none.big"));
}

TEST(Big, ReadOnlyArchiveIsMadeWritable) {
  test::TempDir dir;
  const auto path = dir / "ro.big";
  writeBytes(path, rawBig({{"a", 64, pattern(100, 1)}}));
  stdfs::permissions(path, stdfs::perms::owner_read | stdfs::perms::group_read);
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  // Looks at the permission bits themselves, because a process with enough rights could write to
  // the file even if the bit had not been set.
  EXPECT_NE(stdfs::status(path).permissions() & stdfs::perms::owner_write, stdfs::perms::none);
  EXPECT_EQ(big.SetData("a", bytesOf("new")), BigSetResult::Written);
}

TEST(Big, ReadOnlyAccessChangesNothing) {
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig({{"a", 64, pattern(100, 1)}}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path, CBig::Access::ReadOnly));
  // Failed, not NoSuchEntry: the entry exists, but this opening may not write.
  EXPECT_EQ(big.SetData("a", bytesOf("new")), BigSetResult::Failed);
  EXPECT_EQ(*big.GetData("a"), pattern(100, 1));
}

TEST(Big, FailedWriteLeavesTheOldContentReadable) {
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig({{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  {
    // Refuses writes to any path. The inner block ends the fault before the close, which has to
    // succeed; the archive must remain usable after a failed SetData.
    FaultGuard guard([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Write; });
    EXPECT_EQ(big.SetData("x", pattern(50, 3)), BigSetResult::Failed);
  }
  EXPECT_EQ(*big.GetData("x"), pattern(4900, 1));
  ASSERT_TRUE(big.CloseBig());
  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  EXPECT_EQ(*again.GetData("x"), pattern(4900, 1));
}

TEST(Big, PlainCloseFailureNamesTheArchive) {
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig({{"x", 64, pattern(10, 1)}}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  ASSERT_EQ(big.SetData("x", bytesOf("changed")), BigSetResult::Written);
  // Declared after the archive, so it is destroyed first and the archive's own destructor runs
  // without the fault.
  FaultGuard guard([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Flush; });
  const Status closed = big.CloseBig();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().path, path);
}

// The copy can fail after part of the content has been written, so the index must not point to the
// new place until the copy is complete. A range of 80 bytes from a source of 60 runs dry; the
// second case asks for 50, which would fit, and has the read refused instead.
TEST(Big, CopyFromAShortOrUnreadableSourceLeavesTheOldContentReadable) {
  struct Case {
    const char* what;
    uint64_t length;  // of the range asked for; the source holds 60 bytes
    bool failReads;
  };
  for (const Case& c :
       {Case{"source shorter than the range", 80, false}, Case{"source read refused", 50, true}}) {
    test::TempDir dir;
    const auto path = dir / "a.big";
    writeBytes(path, rawBig({{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}}));
    writeBytes(dir / "source.bin", pattern(60, 3));
    CBig big;
    ASSERT_TRUE(big.OpenBig(path));
    {
      // Limited to source.bin, because refusing reads of the archive as well would let the test
      // pass for the wrong reason.
      FaultGuard guard([&](fs::FileOp op, const fs::Path& p) {
        return c.failReads && op == fs::FileOp::Read && p.filename() == "source.bin";
      });
      EXPECT_EQ(big.setDataFrom("x", {dir / "source.bin", 0, c.length}), BigSetResult::Failed)
          << c.what;
    }
    EXPECT_EQ(*big.GetData("x"), pattern(4900, 1)) << c.what;
    ASSERT_TRUE(big.CloseBig());
    CBig again;
    ASSERT_TRUE(again.OpenBig(path));
    EXPECT_EQ(*again.GetData("x"), pattern(4900, 1)) << c.what;
  }
}

// x grows and moves behind y; y then moves into the space x left. Once closed, y's bytes stand
// there and everything else of both old places reads as zero.
TEST(Big, AnEntryMovedIntoTheSpaceAnotherLeftKeepsItsBytesAndTheRestIsCleared) {
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig({{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}}, 5100));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  // 6000 bytes don't fit into x's old 4900, so x goes behind y: 5100 rounds up to 5104. The span
  // from 100 to 5000 becomes free.
  ASSERT_EQ(big.SetData("x", pattern(6000, 3)), BigSetResult::Written);
  // y takes that free span from 112, which is 100 rounded up, to 3112. The clearing of x's old
  // place at close must therefore leave these 3000 bytes out.
  ASSERT_EQ(big.SetData("y", pattern(3000, 4)), BigSetResult::Written);
  ASSERT_EQ(big.entries()[0].dataOffset, 5104);
  ASSERT_EQ(big.entries()[1].dataOffset, 112);
  ASSERT_TRUE(big.CloseBig());

  const Bytes after = readBytes(path);
  EXPECT_EQ(slice(after, 112, 3000), pattern(3000, 4));
  EXPECT_EQ(slice(after, 5104, 6000), pattern(6000, 3));
  EXPECT_EQ(slice(after, 100, 12), Bytes(12, 0));
  // One zero run covers three things: the rest of x's old place up to 5000, y's old place up to
  // 5100 and the four bytes skipped to align x at 5104.
  EXPECT_EQ(slice(after, 3112, 5104 - 3112), Bytes(5104 - 3112, 0));
  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  EXPECT_EQ(*again.GetData("x"), pattern(6000, 3));
  EXPECT_EQ(*again.GetData("y"), pattern(3000, 4));
  expectSound(again, after.size());
}

// The old bytes of a moved entry that cannot be cleared make the close fail; the entries
// written are flushed and read back all the same.
TEST(Big, OldBytesThatCannotBeClearedFailTheCloseAndTheEntriesStay) {
  test::TempDir dir;
  const auto path = dir / "a.big";
  writeBytes(path, rawBig({{"x", 100, pattern(4900, 1)}, {"y", 5000, pattern(100, 2)}}, 5100));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  ASSERT_EQ(big.SetData("x", pattern(6000, 3)), BigSetResult::Written);
  {
    // Set after SetData has succeeded, so the writes refused are those the close makes itself,
    // which are the ones clearing x's old place.
    FaultGuard guard([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Write; });
    const Status closed = big.CloseBig();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().path, path);
  }
  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  EXPECT_EQ(*again.GetData("x"), pattern(6000, 3));
  EXPECT_EQ(*again.GetData("y"), pattern(100, 2));
}

// ---- Compressed entries and archives compressed as a whole -----------------------------------

TEST(Big, CompressedEntryStaysCompressedWithItsCompressedSizeInTheIndex) {
  test::TempDir dir;
  const auto path = dir / "c.big";
  const Bytes text(20000, 'a');
  ASSERT_TRUE(writeBigArchive(path, {{"c", text, true}, {"p", bytesOf("plain"), false}}));
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_TRUE(*big.isCompressed(0));
  EXPECT_FALSE(*big.isCompressed(1));
  EXPECT_EQ(*big.GetData("c"), text);

  // A compressed entry's place is never handed out as a range of stored bytes.
  EXPECT_FALSE(big.plainEntryRange("c"));
  ASSERT_TRUE(big.plainEntryRange("p"));
  EXPECT_EQ(big.plainEntryRange("p")->length, 5u);

  Bytes replacement(30000, 'b');
  replacement[100] = 'z';
  ASSERT_EQ(big.SetData("c", replacement), BigSetResult::Written);
  ASSERT_EQ(big.SetData("p", replacement), BigSetResult::Written);
  ASSERT_TRUE(big.CloseBig());

  CBig again;
  ASSERT_TRUE(again.OpenBig(path));
  EXPECT_TRUE(*again.isCompressed(0));
  EXPECT_FALSE(*again.isCompressed(1));
  EXPECT_EQ(again.entries()[0].dataLength, int64_t(codec::compress(replacement).size()));
  EXPECT_LT(again.entries()[0].dataLength, 1000);
  EXPECT_EQ(again.entries()[1].dataLength, 30000);
  EXPECT_EQ(*again.GetData("c"), replacement);
  EXPECT_EQ(*again.GetData("p"), replacement);

  // Copied from another file, a compressed entry is compressed all the same.
  Bytes other(25000, 'c');
  other[7] = 'q';
  writeBytes(dir / "other.bin", other);
  ASSERT_EQ(again.setDataFrom("c", {dir / "other.bin", 0, other.size()}), BigSetResult::Written);
  EXPECT_TRUE(*again.isCompressed(0));
  EXPECT_EQ(again.entries()[0].dataLength, int64_t(codec::compress(other).size()));
  EXPECT_EQ(*again.GetData("c"), other);
}

class WholeCompressed : public ::testing::Test {
 protected:
  // Entry b is compressed on its own inside an archive that is compressed again as a whole, so
  // tests can check that both layers survive a rewrite. Entry c starts empty. The bytes kept in
  // original let tests prove that the archive was not touched.
  void SetUp() override {
    path = dir / "w.big";
    ASSERT_TRUE(writeBigArchive(
        path, {{"a", pattern(3000, 1), false}, {"b", Bytes(5000, 'b'), true}, {"c", {}, false}},
        {.compressWhole = true}));
    original = readBytes(path);
  }
  size_t filesInDir() const {
    return size_t(
        std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator()));
  }
  test::TempDir dir;
  fs::Path path;
  Bytes original;
};

TEST_F(WholeCompressed, WorksOnAWorkingCopyBesideTheArchiveAndWritesItBackOnClose) {
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_TRUE(big.WholeCompressed());
  // While open, OpenedFile names the uncompressed working copy that reads and writes go to, and
  // OpenedFileCmp the real archive. Code that wants the user's file has to use the latter.
  EXPECT_EQ(big.OpenedFileCmp, path);
  EXPECT_NE(big.OpenedFile, path);
  EXPECT_EQ(big.OpenedFile.parent_path(), path.parent_path());
  EXPECT_TRUE(fs::fileExists(big.OpenedFile));
  const fs::Path working = big.OpenedFile;

  ASSERT_EQ(big.SetData("a", pattern(70000, 2)), BigSetResult::Written);
  ASSERT_EQ(big.SetData("b", Bytes(9000, 'q')), BigSetResult::Written);
  ASSERT_EQ(big.SetData("c", bytesOf("was empty")), BigSetResult::Written);
  EXPECT_EQ(readBytes(path), original);  // untouched until closing
  ASSERT_TRUE(big.CloseBig());
  EXPECT_FALSE(fs::fileExists(working));
  EXPECT_EQ(filesInDir(), 1u);

  const Bytes packed = readBytes(path);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x10);
  EXPECT_EQ(packed[1], 0xFB);
  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_TRUE(again.WholeCompressed());
  EXPECT_EQ(*again.GetData("a"), pattern(70000, 2));
  EXPECT_EQ(*again.GetData("b"), Bytes(9000, 'q'));
  // The entry's own compression must outlive the round trip through the working copy and the
  // compression of the whole.
  EXPECT_TRUE(*again.isCompressed(1));
  EXPECT_EQ(*again.GetData("c"), bytesOf("was empty"));
  EXPECT_EQ(filesInDir(), 1u);  // read-only access makes no working copy
}

TEST_F(WholeCompressed, FailedWriteBackKeepsTheArchiveAndTheWorkingCopy) {
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  ASSERT_EQ(big.SetData("a", pattern(100, 9)), BigSetResult::Written);
  const fs::Path working = big.OpenedFile;
  {
    // Writing back ends with a rename onto the archive, and refusing that step is the latest point
    // of failure. The archive must still hold its old bytes, and the working copy must survive as
    // the one place that has the changes.
    FaultGuard guard(
        [&](fs::FileOp op, const fs::Path& p) { return op == fs::FileOp::Rename && p == path; });
    const Status closed = big.CloseBig();
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().path, path);  // the archive, not its working copy
  }
  EXPECT_EQ(readBytes(path), original);
  ASSERT_TRUE(fs::fileExists(working));
  EXPECT_EQ(filesInDir(), 2u);  // no half-written file left beside them
  // The working copy is itself a plain archive, so the changes can be recovered by opening it
  // directly.
  CBig copy;
  ASSERT_TRUE(copy.OpenBig(working, CBig::Access::ReadOnly));
  EXPECT_FALSE(copy.WholeCompressed());
  EXPECT_EQ(*copy.GetData("a"), pattern(100, 9));
}

TEST_F(WholeCompressed, AFullDiskWhileTheWorkingCopyIsWrittenIsTheSystemsCause) {
  {
    // Lets operations on the archive itself through and refuses writes to any other path, which
    // here means the working copy. A refused write surfaces as ENOSPC, and the error still names
    // the archive, not the copy.
    FaultGuard guard(
        [&](fs::FileOp op, const fs::Path& p) { return op == fs::FileOp::Write && p != path; });
    CBig big;
    const BigOpenResult opened = big.OpenBig(path);
    ASSERT_FALSE(opened);
    // The disk failed, not the archive's content: the caller must not pass over it as "no BIG".
    EXPECT_EQ(opened.error().fault, BigOpenFault::RunTime);
    EXPECT_EQ(opened.error().error.path, path);
    EXPECT_EQ(opened.error().error.code, ENOSPC);
  }
  EXPECT_EQ(readBytes(path), original);
  EXPECT_EQ(filesInDir(), 1u);
}

// A working copy that cannot be removed stays in the game's folder as a stray file: the close
// says so, changed or not, so that the work is not taken as whole.
TEST_F(WholeCompressed, AWorkingCopyThatCannotBeRemovedFailsTheClose) {
  // The order matters, as both rounds share one archive: the unchanged round expects the first
  // content of "a", which the second round replaces for good.
  for (const bool change : {false, true}) {
    SCOPED_TRACE(change);
    CBig big;
    ASSERT_TRUE(big.OpenBig(path));
    if (change) {
      ASSERT_EQ(big.SetData("a", pattern(100, 9)), BigSetResult::Written);
    }
    const fs::Path working = big.OpenedFile;
    {
      FaultGuard guard([&](fs::FileOp op, const fs::Path& p) {
        return op == fs::FileOp::Remove && p == working;
      });
      const Status closed = big.CloseBig();
      ASSERT_FALSE(closed);
      EXPECT_EQ(closed.error().path, path);
      EXPECT_EQ(closed.error().code, EIO);
    }
    EXPECT_TRUE(fs::fileExists(working));
    CBig again;
    ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
    // The write-back itself succeeded, so the new content is in the archive even though the close
    // reported a failure.
    EXPECT_EQ(*again.GetData("a"), change ? pattern(100, 9) : pattern(3000, 1));
    // Removed by hand, with the fault gone, so the next round starts with the archive alone in the
    // directory.
    ASSERT_TRUE(fs::removeFile(working));
  }
}

// Reading entries must not count as a change; the close then drops the working copy and leaves the
// archive's bytes alone.
TEST_F(WholeCompressed, UnchangedArchiveIsLeftAsItWas) {
  CBig big;
  ASSERT_TRUE(big.OpenBig(path));
  EXPECT_EQ(*big.GetData("b"), Bytes(5000, 'b'));
  ASSERT_TRUE(big.CloseBig());
  EXPECT_EQ(readBytes(path), original);
  EXPECT_EQ(filesInDir(), 1u);
}

// An entry emptied where the archive has no free room: it needs no bytes, so it must not be put
// behind the end of the data, where no byte of the file is (the archive could not be opened
// again). Packed archives, so that the aligned end of the data lies past the end of the file.
class EmptiedEntry : public ::testing::TestWithParam<bool> {};

// The odd sizes and an alignment of 1 pack the data tightly, leaving no free room. Emptying "a"
// takes the path of an entry that would have to move, and emptying "c" that of the last entry.
TEST_P(EmptiedEntry, LeavesAnArchiveThatOpensAgain) {
  const bool compressWhole = GetParam();
  test::TempDir dir;
  const auto path = dir / "packed.big";
  ASSERT_TRUE(writeBigArchive(
      path, {{"a", pattern(301, 1), false}, {"b", pattern(203, 2), false}, {"c", pattern(107, 3)}},
      {.compressWhole = compressWhole, .alignment = 1}));
  {
    CBig big;
    ASSERT_TRUE(big.OpenBig(path));
    ASSERT_EQ(big.WholeCompressed(), compressWhole);
    // A precondition of the test: if the data ended on a multiple of 16, the rounded-up place
    // would equal the end of the file and a wrongly placed empty entry would go unnoticed.
    ASSERT_NE(big.ArchiveSize() % 16, 0);  // the end of the data is not on a 16-byte boundary
    ASSERT_EQ(big.SetData("a", {}), BigSetResult::Written);
    ASSERT_EQ(big.SetData("c", {}), BigSetResult::Written);  // the last entry, rewritten in place
    ASSERT_TRUE(big.CloseBig());
  }
  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_EQ(*again.GetData("a"), Bytes());
  EXPECT_EQ(*again.GetData("b"), pattern(203, 2));
  EXPECT_EQ(*again.GetData("c"), Bytes());
  // Includes entries of length 0, which expectSound skips; their offsets are the point of this
  // test.
  for (const BigEntry& entry : again.entries())
    EXPECT_LE(entry.dataOffset + entry.dataLength, again.ArchiveSize()) << entry.Name;
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressedAsAWhole, EmptiedEntry, ::testing::Bool());

// Content above 16 MiB is compressed with 4-byte sizes ("90 FB"); it must still be recognised
// as compressed, both as an entry and as a whole archive.
TEST(Big, BlocksAbove16MiBAreRecognisedAsCompressed) {
  test::TempDir dir;
  const auto path = dir / "large.big";
  Bytes large(17u << 20);
  // The value repeats every 8 bytes within each 1024-byte stretch, so 17 MiB compress quickly and
  // well, yet the content differs from one stretch to the next.
  for (size_t i = 0; i < large.size(); ++i) large[i] = uint8_t((i >> 10) ^ (i & 7));
  ASSERT_TRUE(writeBigArchive(
      path, {{"big", {}, true}, {"plain", {}, false}, {"small", bytesOf("s"), false}},
      {.compressWhole = true}));
  {
    CBig big;
    ASSERT_TRUE(big.OpenBig(path));
    ASSERT_EQ(big.SetData("big", large), BigSetResult::Written);
    // Stored uncompressed, this entry alone lifts the archive above 16 MiB before it is compressed
    // as a whole. The entry "big" shrinks too much to do so.
    ASSERT_EQ(big.SetData("plain", large), BigSetResult::Written);
    ASSERT_TRUE(big.CloseBig());
  }
  const Bytes packed = readBytes(path);
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], 0x90);
  CBig again;
  ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
  EXPECT_TRUE(again.WholeCompressed());
  EXPECT_TRUE(*again.isCompressed(0));
  EXPECT_FALSE(*again.isCompressed(1));
  EXPECT_EQ(*again.GetData("big"), large);
  EXPECT_EQ(*again.GetData("plain"), large);
  EXPECT_EQ(*again.GetData("small"), bytesOf("s"));
}

// ---- Archives past 2 GiB: the 32-bit fields are unsigned, up to 4 GiB - 1 ----------------------

// "a" (100 bytes at 64), "fill" covering every byte up to `lastAt` and "L" (100 bytes at lastAt):
// the file is as long as the data, its middle a hole that takes no disk space.
void writeSparseBig(const std::filesystem::path& path, uint64_t lastAt) {
  Bytes out = {'B', 'I', 'G', 'F'};
  appendU32be(out, uint32_t(lastAt + 100));
  appendU32be(out, 3);
  appendU32be(out, 0);
  const std::pair<const char*, std::pair<uint64_t, uint64_t>> records[] = {
      {"a", {64, 100}}, {"fill", {176, lastAt - 176}}, {"L", {lastAt, 100}}};
  for (const auto& [name, span] : records) {
    appendU32be(out, uint32_t(span.first));
    appendU32be(out, uint32_t(span.second));
    out.insert(out.end(), name, name + std::strlen(name) + 1);
  }
  // The index length is known once the records are written, so a 0 stood in its place. The records
  // take 10, 13 and 10 bytes, which with the header makes 49 and leaves room before the data at
  // 64.
  storeU32be(out.data() + 12, uint32_t(out.size()));
  out.resize(64, 0);
  const Bytes a = pattern(100, 1);
  out.insert(out.end(), a.begin(), a.end());
  writeBytes(path, out);
  // Lengthens the file without writing its middle. "fill" and L therefore read as zeros, and no
  // test compares their content.
  std::filesystem::resize_file(path, lastAt + 100);
}

TEST(Big, EntriesMoveAndGrowPastTwoGiBAndStopAtTheFormatsLimit) {
  constexpr uint64_t kGiB = uint64_t(1) << 30;
  constexpr uint64_t kLimit = 4 * kGiB - 1;
  struct Case {
    const char* name;
    uint64_t lastAt;
    bool fits;
  };
  // In the first case L ends 900 bytes below 2 GiB, so 5000 bytes behind it cross the point where
  // a signed 32-bit offset turns negative. In the last, L ends 1000 bytes below the limit, and the
  // same 5000 bytes don't fit.
  const Case cases[] = {
      {"the moved entry crosses 2 GiB", 2 * kGiB - 1000, true},
      {"an archive of 2.5 GB", 2500000000, true},
      {"the moved entry would cross 4 GiB", kLimit - 100 - 1000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto path = dir / "huge.big";
    writeSparseBig(path, c.lastAt);
    const Bytes moved = pattern(5000, 2);
    {
      CBig big;
      ASSERT_TRUE(big.OpenBig(path));
      // Behind the last entry: past 2 GiB, or past the limit.
      EXPECT_EQ(big.SetData("a", moved), c.fits ? BigSetResult::Written : BigSetResult::Failed);
      // The last entry grows where it lies, only while it stays below the limit.
      if (!c.fits) {
        // L starts 1100 bytes below the limit, so growing to 2000 would end 900 bytes beyond it.
        // Being rewritten in place doesn't exempt an entry from the check.
        EXPECT_EQ(big.SetData("L", Bytes(2000, 7)), BigSetResult::Failed);
      }
      ASSERT_TRUE(big.CloseBig());
    }
    CBig again;
    ASSERT_TRUE(again.OpenBig(path, CBig::Access::ReadOnly));
    EXPECT_EQ(*again.GetData("a"), c.fits ? moved : pattern(100, 1));
    if (c.fits) {
      EXPECT_GT(uint64_t(again.entries()[0].dataOffset), c.lastAt);
      EXPECT_EQ(uint64_t(again.ArchiveSize()), *fs::fileSize(path));
    } else {
      // The size must be exactly the old one: a limit tested after writing would already have
      // lengthened the file.
      EXPECT_EQ(*fs::fileSize(path), c.lastAt + 100);
    }
  }
}

}  // namespace
}  // namespace tw
