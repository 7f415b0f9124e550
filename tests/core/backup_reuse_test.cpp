// Whether the backup package on the disk already holds what an installation would write: every
// byte counts, the saved contents read from their places included.
#include "core/backup_reuse.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "core/backup_save.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// One row of the table: the change is made after the backup has been committed, and holds is the
// answer expected from backupFileHolds afterwards.
struct ReuseCase {
  const char* what;
  // Changes the backup's inputs or the files after the backup was saved.
  std::function<void(const stdfs::path& backup, const stdfs::path& place, CStadiumEntry& record,
                     DataCollection& saved)>
      change;
  bool holds;
};

// The file must exist and be longer than at, since neither the read result nor the index is
// checked. XOR with 1 alters the byte whatever its value and leaves the file size alone, so a size
// comparison cannot notice it.
void flipByte(const stdfs::path& file, uint64_t at) {
  Bytes bytes = *fs::readFile(file);
  bytes[at] ^= 0x01;
  ASSERT_TRUE(fs::writeFileAtomic(file, bytes));
}

// A negative delta cuts bytes off the end, a positive one appends zeros; -1 turns n bytes into n -
// 1. The file must hold at least as many bytes as are cut.
void resize(const stdfs::path& file, long delta) {
  Bytes bytes = *fs::readFile(file);
  if (delta < 0)
    bytes.resize(bytes.size() - size_t(-delta));
  else
    bytes.insert(bytes.end(), size_t(delta), 0);
  ASSERT_TRUE(fs::writeFileAtomic(file, bytes));
}

TEST(BackupFileHolds, EveryByteOfTheFileAndOfThePlacesCounts) {
  const ReuseCase cases[] = {
      {"nothing changed", [](auto&, auto&, auto&, auto&) {}, true},
      {"a byte of a place read as a range of its file",
       [](auto&, auto& place, auto&, auto&) { flipByte(place, 4100); }, false},
      {"the last byte of that place",
       [](auto&, auto& place, auto&, auto&) { flipByte(place, 200 + 6000 - 1); }, false},
      {"a byte of the place beside the range (not saved)",
       [](auto&, auto& place, auto&, auto&) { flipByte(place, 100); }, true},
      {"a byte of a content held in memory",
       [](auto&, auto&, auto&, DataCollection& saved) {
         Bytes b = saved[2]->GetData();
         // Pins slot 2 to the 300-byte content held in memory, so index 10 is in range and the
         // case cannot drift to another slot.
         ASSERT_EQ(b.size(), 300u);
         b[10] ^= 1;
         saved[2]->SetData(std::move(b));
       },
       false},
      {"a content one byte shorter",
       [](auto&, auto&, auto&, DataCollection& saved) {
         // 300 bytes become 299 while the record and the other contents stay as saved.
         Bytes b = saved[2]->GetData();
         b.pop_back();
         saved[2]->SetData(std::move(b));
       },
       false},
      {"two contents of the same size swapped",
       [](auto&, auto&, auto&, DataCollection& saved) { std::swap(saved[2], saved[3]); }, false},
      {"a script entry that points at another slot",
       [](auto&, auto&, CStadiumEntry& record, auto&) { record.Script[1]->ReplaceIndex = 0; },
       false},
      {"a script entry's name",
       [](auto&, auto&, CStadiumEntry& record, auto&) {
         // Same length as stad_1.rx2, so only the characters of the name differ.
         record.Script[0]->Filename = "stad_2.rx2";
       },
       false},
      {"the backup cut one byte short",
       [](auto& backup, auto&, auto&, auto&) { resize(backup, -1); }, false},
      {"the backup one byte longer", [](auto& backup, auto&, auto&, auto&) { resize(backup, 1); },
       false},
      {"a byte of the backup's saved content",
       [](auto& backup, auto&, auto&, auto&) { flipByte(backup, stdfs::file_size(backup) / 2); },
       false},
      {"a byte of the backup's save time",
       [](auto& backup, auto&, auto&, auto&) { flipByte(backup, 27); }, true},
      {"the backup's first chunk", [](auto& backup, auto&, auto&, auto&) { flipByte(backup, 8); },
       false},
      {"no backup", [](auto& backup, auto&, auto&, auto&) { stdfs::remove(backup); }, false},
      {"the place's file gone", [](auto&, auto& place, auto&, auto&) { stdfs::remove(place); },
       false},
  };
  for (const ReuseCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Folder, record and contents are built anew for each case, so one case's damage cannot reach
    // the next.
    TempDir dir;
    const stdfs::path place = dir.path() / "stadium.big";
    ASSERT_TRUE(fs::writeFileAtomic(place, pattern(7000, 5)));
    const stdfs::path backup = dir.path() / "backup.stb";
    auto record = makePackage("Arena", 1, 2,
                              {{"data\\stadium.big", "stad_1.rx2", pattern(10, 1)},
                               {"data\\stadium.big", "last.dat", pattern(11, 2)},
                               {"", "data\\net.fsh", pattern(12, 3)},
                               {"", "data\\two.fsh", pattern(13, 4)}});
    // The range covers bytes 200 to 6199 of the 7000. Offsets 4100 and 6199 therefore count, while
    // offset 100 lies before it and may change freely.
    auto range = std::make_shared<CBinaryData>();
    range->setFileRange({place, 200, 6000});
    // One content for each of the record's four entries, in the same order. The last two are
    // equally long but built from different patterns, so swapping them shows only in the bytes.
    DataCollection saved{range, std::make_shared<CBinaryData>(),
                         std::make_shared<CBinaryData>(pattern(300, 7)),
                         std::make_shared<CBinaryData>(pattern(300, 8))};
    auto pending = PendingBackup::write(backup, record, std::make_shared<DataCollection>(saved),
                                        "16.12.2026 09:30:00");
    // A null pending is caught before commit is called on it.
    ASSERT_TRUE(pending && pending->commit());
    c.change(backup, place, *record, saved);
    // The collection is built again from saved after the change; one made earlier would still have
    // the old order in the swap case.
    EXPECT_EQ(backupFileHolds(backup, record, std::make_shared<DataCollection>(saved)), c.holds);
  }
}

}  // namespace
}  // namespace tw::test
