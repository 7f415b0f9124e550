/*
 * Checks how CFat loads a fifa.fat index, changes size fields by file name and saves the result.
 * The fixture builds an index image in memory, keeps a copy in original and writes it to a
 * temporary directory. The tests drive LoadFile, SetFileSize, ReloadOffsets and SaveFile against
 * that file, then compare the bytes on disk with original or a patched copy. SetFileSize changes
 * only the loaded records, so the file stays as it was until SaveFile succeeds.
 */
#include "archives/fat.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/fathash_reference.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using Files = std::vector<std::pair<std::string, uint32_t>>;

// An index of five records; the second name appears twice, so two records share its key.
// Four bytes follow the record table; they belong to nothing and must survive a save.
class FatIndex : public ::testing::Test {
 protected:
  // A fatal assertion here makes GoogleTest skip the test body, so the tests can rely on hasher,
  // original and the file at path being ready.
  void SetUp() override {
    hasher = loadFatHashModule();
    ASSERT_NE(hasher, nullptr);
    auto image = buildFatImage(files, *hasher, {"fifa", "sceneassets"});
    ASSERT_TRUE(image);
    image->insert(image->end(), {0xDE, 0xAD, 0xBE, 0xEF});
    original = *image;
    path = dir / "fifa.fat";
    ASSERT_TRUE(fs::writeFileAtomic(path, original));
  }
  // The fault hook is shared by the whole process, so it is cleared even when a test ends early.
  // Otherwise later tests would see their renames fail.
  void TearDown() override { fs::setFaultHook(nullptr); }

  // A failed read gives empty bytes, so a missing file shows up as a mismatch against a non-empty
  // image.
  Bytes onDisk() { return fs::readFile(path).valueOr(Bytes{}); }
  // Offset of the size field of record i in the image.
  size_t sizeFieldAt(size_t i) const {
    // The 24 leading bytes and two 16-byte name fields put record 0 at offset 56. This holds only
    // for images built with two names, as in SetUp.
    return 24 + 2 * 16 + i * kFatRecordSize + kFatSizeFieldOffset;
  }

  // The order here is the record order, so sizeFieldAt(1) belongs to the first stad_2.rx2. Sizes
  // are in plain bytes, while the stored field holds double: 100 becomes 200.
  Files files = {{"stad_1.rx2", 100},
                 {"stad_2.rx2", 200},
                 {"stad_2.rx2", 300},
                 {"data\\sceneassets\\stadium.big", 400},
                 {"Stad_3.rx2", 500}};
  test::TempDir dir;
  std::filesystem::path path;
  Bytes original;
  std::unique_ptr<CCAsm> hasher;
};

TEST_F(FatIndex, LoadsTheBuiltLayout) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  EXPECT_EQ(fat.RecordsOffset(), 24u + 16u * 2u);
  EXPECT_EQ(fat.recordCount(), 5u);
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 200);
  EXPECT_EQ(fat.sizeField("stad_2.rx2"), 400);  // the first of the two records
  EXPECT_EQ(readFatSizeField(original, "Stad_3.rx2", *hasher), 1000);
  // Keys are the hash of the name as written.
  EXPECT_EQ(loadU32le(original.data() + 24 + 32), test::referenceFathash("stad_1.rx2"));
}

TEST_F(FatIndex, SetFileSizeStoresTwiceTheSizeInTheFirstMatchingRecordOnly) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::Set);
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 2000);
  EXPECT_EQ(fat.SetFileSize("stad_2.rx2", 7), FatSizeResult::Set);
  ASSERT_TRUE(fat.SaveFile());

  // Comparing the whole image also proves that keys, the other records and the four trailing bytes
  // are untouched.
  Bytes expected = original;
  storeU32le(expected.data() + sizeFieldAt(0), 2000);
  storeU32le(expected.data() + sizeFieldAt(1), 14);  // record 2 shares the key and keeps 600
  EXPECT_EQ(onDisk(), expected);
  auto trace = fat.trace();
  EXPECT_EQ(trace.front(), "SetFileSize->File found at 0 of 5");
}

TEST_F(FatIndex, NamesAreHashedAsWritten) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  // These names differ from stored ones in letter case, slash direction or a missing folder. Any
  // normalising before the hash would make some of them match.
  for (const char* other :
       {"STAD_1.RX2", "stad_3.rx2", "data/sceneassets/stadium.big", "sceneassets\\stadium.big", ""})
    EXPECT_EQ(fat.SetFileSize(other, 5), FatSizeResult::NoRecord) << other;
  EXPECT_EQ(fat.trace().back(), "SetFileSize->File not found!");
  EXPECT_EQ(fat.SetFileSize("data\\sceneassets\\stadium.big", 5), FatSizeResult::Set);
  EXPECT_EQ(fat.SetFileSize("Stad_3.rx2", 5), FatSizeResult::Set);
  ASSERT_TRUE(fat.SaveFile());
  EXPECT_EQ(readFatSizeField(onDisk(), "Stad_3.rx2", *hasher), 10);
  EXPECT_EQ(readFatSizeField(onDisk(), "stad_1.rx2", *hasher), 200);
}

TEST_F(FatIndex, SizesThatDoNotFitAreNotStored) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  // The limit comes from the doubled value having to fit a signed 32-bit field: 1073741823 doubles
  // to 2147483646, while 1 << 30 would double to 2147483648, one past INT32_MAX.
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", kFatMaxFileSize), FatSizeResult::Set);
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), INT32_MAX - 1);
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", uint64_t(1) << 30), FatSizeResult::TooLarge);
  // Doubling this value wraps even in 64 bits, so a range check made after the doubling would not
  // be reliable.
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", UINT64_MAX), FatSizeResult::TooLarge);
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), INT32_MAX - 1);
}

TEST_F(FatIndex, ReloadOffsetsDropsUnsavedChanges) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  ASSERT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::Set);
  ASSERT_TRUE(fat.ReloadOffsets());
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 200);
  // Saving after the reload shows that the dropped value of 2000 is not still pending somewhere.
  ASSERT_TRUE(fat.SaveFile());
  EXPECT_EQ(onDisk(), original);
}

TEST_F(FatIndex, ReloadOffsetsRefusesAFileWhoseLayoutChanged) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  // One record instead of five changes the layout. The refused reload leaves the index unloaded,
  // so even a name present in the new file gives NotLoaded.
  auto other = buildFatImage({{"x", 1}}, *hasher);
  ASSERT_TRUE(fs::writeFileAtomic(path, *other));
  EXPECT_FALSE(fat.ReloadOffsets());
  EXPECT_EQ(fat.SetFileSize("x", 5), FatSizeResult::NotLoaded);
  EXPECT_FALSE(fat.SaveFile());
  EXPECT_EQ(onDisk(), *other);
  // Once the file is back as it was, the index is usable again.
  ASSERT_TRUE(fs::writeFileAtomic(path, original));
  EXPECT_TRUE(fat.ReloadOffsets());
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", 1), FatSizeResult::Set);
}

TEST_F(FatIndex, SaveFailureKeepsTheFileAndTheRecords) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  ASSERT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::Set);
  // Failing only the rename lets the new content be written first, then stops it from replacing
  // the old file.
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Rename; });
  const FatStatus saved = fat.SaveFile();
  fs::setFaultHook(nullptr);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().fault, FatFault::Unwritable);
  EXPECT_EQ(saved.error().error.path, path);
  EXPECT_EQ(onDisk(), original);
  // The single entry is fifa.fat itself, so the temporary file of the failed save has been
  // removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
  // The retry needs no second SetFileSize, because the failed save kept the changed record in
  // memory.
  ASSERT_TRUE(fat.SaveFile());
  EXPECT_EQ(readFatSizeField(onDisk(), "stad_1.rx2", *hasher), 2000);
}

TEST_F(FatIndex, SaveRefusesAFileThatShrankMeanwhile) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  // Forty bytes end before the records start at 56, so there is no place left to write the loaded
  // records.
  Bytes shorter(original.begin(), original.begin() + 40);
  ASSERT_TRUE(fs::writeFileAtomic(path, shorter));
  const FatStatus saved = fat.SaveFile();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().fault, FatFault::Changed);
  EXPECT_EQ(onDisk(), shorter);
}

struct BadIndex {
  const char* what;
  // Takes the image by value, so each case damages its own copy and original stays intact for the
  // next.
  std::function<Bytes(Bytes)> damage;
  FatFault fault;
};

TEST_F(FatIndex, BadFilesAreRejectedAndNothingIsWritten) {
  // Returns a function that overwrites one 32-bit field. It captures by value because it runs
  // after setI32 has returned.
  auto setI32 = [](size_t at, int32_t v) {
    return [=](Bytes b) {
      storeU32le(b.data() + at, static_cast<uint32_t>(v));
      return b;
    };
  };
  // Offset 8 holds the name count and offset 52 the record count, just before the first record.
  // With 0x7FFFFFFF names, the 16-byte fields need more than 32 bits to measure, so a wrapped
  // product could pass a bounds check.
  const std::vector<BadIndex> cases = {
      {"not BFAT",
       [](Bytes b) {
         b[0] = 'X';
         return b;
       },
       FatFault::NotAnIndex},
      {"empty file", [](Bytes) { return Bytes{}; }, FatFault::NotAnIndex},
      {"magic only",
       [](Bytes) {
         return Bytes{'B', 'F', 'A', 'T'};
       },
       FatFault::Damaged},
      {"negative name count", setI32(8, -1), FatFault::Damaged},
      {"name fields past the end", setI32(8, 0x7FFFFFFF), FatFault::Damaged},
      {"negative record count", setI32(24 + 32 - 4, -2), FatFault::Damaged},
      {"record table past the end", setI32(24 + 32 - 4, 6),
       FatFault::Damaged},  // 5 records + 4 bytes present
      {"huge record count", setI32(24 + 32 - 4, 0x7FFFFFFF), FatFault::Damaged},
      {"truncated inside a record", [](Bytes b) { return Bytes(b.begin(), b.end() - 4 - 7); },
       FatFault::Damaged},
  };
  for (const auto& c : cases) {
    Bytes bad = c.damage(original);
    ASSERT_TRUE(fs::writeFileAtomic(path, bad));
    CFat fat;
    const FatStatus loaded = fat.LoadFile(path);
    ASSERT_FALSE(loaded) << c.what;
    EXPECT_EQ(loaded.error().fault, c.fault) << c.what;
    EXPECT_EQ(loaded.error().error.path, path) << c.what;
    EXPECT_EQ(fat.recordCount(), 0u) << c.what;
    EXPECT_EQ(fat.SetFileSize("stad_1.rx2", 1), FatSizeResult::NotLoaded) << c.what;
    EXPECT_FALSE(fat.ReloadOffsets()) << c.what;
    EXPECT_FALSE(fat.SaveFile()) << c.what;
    EXPECT_EQ(onDisk(), bad) << c.what;
    EXPECT_FALSE(readFatSizeField(bad, "stad_1.rx2", *hasher)) << c.what;
  }
}

TEST_F(FatIndex, MissingFileIsAReadError) {
  CFat fat;
  const FatStatus loaded = fat.LoadFile(dir / "nothing.fat");
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().fault, FatFault::Unreadable);
  EXPECT_EQ(loaded.error().error.path, dir / "nothing.fat");
  EXPECT_FALSE(fs::fileExists(dir / "nothing.fat"));  // the index is never created
  EXPECT_FALSE(fat.SaveFile());
  EXPECT_FALSE(fs::fileExists(dir / "nothing.fat"));
}

TEST_F(FatIndex, AFailedLoadForgetsAnEarlierOne) {
  CFat fat;
  ASSERT_TRUE(fat.LoadFile(path));
  ASSERT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::Set);
  // The second load fails on a missing file, yet it still discards the first load's records and
  // its unsaved change.
  EXPECT_FALSE(fat.LoadFile(dir / "nothing.fat"));
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::NotLoaded);
  EXPECT_FALSE(fat.SaveFile());
  EXPECT_EQ(onDisk(), original);
}

TEST_F(FatIndex, WithoutAWorkingHashModuleNothingIsSet) {
  // Loading and saving need no hash; only the lookup by name does, so SetFileSize is the one call
  // that fails here.
  CFat fat(std::make_unique<CCAsm>());  // never loaded
  ASSERT_TRUE(fat.LoadFile(path));
  EXPECT_EQ(fat.SetFileSize("stad_1.rx2", 1000), FatSizeResult::NoHash);
  EXPECT_EQ(fat.trace().back(), "SetFileSize->Unable to execute fathash.ca!");
  ASSERT_TRUE(fat.SaveFile());
  EXPECT_EQ(onDisk(), original);
}

}  // namespace
}  // namespace tw
