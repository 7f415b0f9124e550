// Script entries: what each one reads and writes, and what it must leave alone.
#include "core/game/script_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "core/program/game_session.h"
#include "platform/fault_seam.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// One entry to run and the result its write must give. An empty big makes name a loose path below
// the game folder; otherwise name is an entry inside that archive. replaceIndex picks the element
// of the data and backup collections, which hold one element each here, so 0 is the only valid
// value.
struct ScriptCase {
  const char* what;
  bool fsh;
  const char* big;
  const char* name;
  int32_t replaceIndex;
  ScriptResult expected;
};

class ScriptOpsTest : public ::testing::TestWithParam<ScriptCase> {};

// Every case writes a one-entry data collection and backs up into a one-entry backup collection.
TEST_P(ScriptOpsTest, WritesAndReadsOnlyWhatItMay) {
  const ScriptCase& c = GetParam();
  GameFixture g;
  auto before = g.snapshot();
  const Bytes data = pattern(1234, 77);
  CScriptEntry entry;
  entry.FSHScript = c.fsh;
  entry.BigFilename = c.big;
  entry.Filename = c.name;
  entry.ReplaceIndex = c.replaceIndex;
  const auto dataBuffer =
      std::make_shared<DataCollection>(DataCollection{std::make_shared<CBinaryData>(data)});
  // The backup element starts without bytes, so a size above 0 afterwards can only come from
  // ProcessBackup.
  const auto backupBuffer =
      std::make_shared<DataCollection>(DataCollection{std::make_shared<CBinaryData>()});

  // The backup has to run before the write: afterwards the same place would hold the new 1234
  // bytes and the game's own content could no longer be kept.
  ScriptResult backup = ProcessBackup(*g.app, entry, backupBuffer);
  ScriptResult write = ProcessScript(*g.app, entry, dataBuffer);
  // TheBigs may still hold archives open after the write, so they are closed before the second
  // snapshot reads the files.
  EXPECT_TRUE(g.app->game.TheBigs->CloseAll());
  auto after = g.snapshot();

  EXPECT_EQ(write, c.expected) << c.what;
  // The backup's own result is fixed only for cases that end in Done. For the others the rule is
  // that its buffer stays empty, whatever ProcessBackup returned.
  if (c.expected == ScriptResult::Done) {
    EXPECT_EQ(backup, ScriptResult::Done) << c.what;
    EXPECT_GT((*backupBuffer)[0]->size(), 0) << c.what;
  } else {
    EXPECT_EQ((*backupBuffer)[0]->size(), 0) << c.what << ": the backup buffer was filled";
  }
  if (c.expected != ScriptResult::Done) {
    EXPECT_TRUE(before == after) << c.what << ": the game changed";
  }
  // Nothing ever appears next to the game folder.
  EXPECT_FALSE(std::filesystem::exists(g.dir.path() / "escape.txt")) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptOpsTest,
    ::testing::Values(
        ScriptCase{"SCFS entry", true, "data\\sceneassets\\stadium.big", "stad_1.rx2", 0,
                   ScriptResult::Skipped},
        ScriptCase{"loose name climbing out", false, "", "..\\escape.txt", 0,
                   ScriptResult::Skipped},
        ScriptCase{"loose name climbing out deeper", false, "", "data\\..\\..\\escape.txt", 0,
                   ScriptResult::Skipped},
        ScriptCase{"drive letter", false, "", "C:\\escape.txt", 0, ScriptResult::Skipped},
        ScriptCase{"leading backslash", false, "", "\\escape.txt", 0, ScriptResult::Skipped},
        ScriptCase{"archive path climbing out", false, "..\\escape.txt", "x", 0,
                   ScriptResult::Skipped},
        ScriptCase{"index past the data", false, "", "data\\loose\\net.fsh", 1,
                   ScriptResult::Skipped},
        ScriptCase{"negative index", false, "", "data\\loose\\net.fsh", -1, ScriptResult::Skipped},
        ScriptCase{"no such archive entry", false, "data\\sceneassets\\stadium.big", "nothere.rx2",
                   0, ScriptResult::NoEntry},
        ScriptCase{"archive that is not a BIG file", false, "data\\notbig.big", "x.dat", 0,
                   ScriptResult::Failed},
        ScriptCase{"loose name with .. staying inside", false, "", "data\\..\\data\\loose\\net.fsh",
                   0, ScriptResult::Done},
        ScriptCase{"archive entry, other letter case in the path", false,
                   "DATA\\SceneAssets\\Stadium.BIG", "stad_2.rx2", 0, ScriptResult::Done}));

TEST(ScriptOps, FatRecordFollowsOnlyRealWritesAndReads) {
  GameFixture g;
  CFat& fat = *g.app->game.TheFat;
  const Bytes data = pattern(1234, 77);
  CScriptEntry entry;
  entry.BigFilename = "data\\sceneassets\\stadium.big";
  entry.Filename = "stad_1.rx2";
  const auto dataBuffer =
      std::make_shared<DataCollection>(DataCollection{std::make_shared<CBinaryData>(data)});
  const auto backupBuffer =
      std::make_shared<DataCollection>(DataCollection{std::make_shared<CBinaryData>()});

  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 6000);
  EXPECT_EQ(ProcessScript(*g.app, entry, dataBuffer), ScriptResult::Done);
  // The size field holds twice the entry's byte count: 1234 bytes written give 2468, in place of
  // 6000.
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 2 * 1234);
  // Run after the write this time, the backup returns the new data, and reading leaves the field
  // at 2468.
  EXPECT_EQ(ProcessBackup(*g.app, entry, backupBuffer), ScriptResult::Done);
  EXPECT_TRUE((*backupBuffer)[0]->GetData() == data);
  EXPECT_EQ(fat.sizeField("stad_1.rx2"), 2 * 1234);

  // The archive cannot be opened: its entry's record keeps its value. The same name is the key
  // of a record, so a wrong update would show.
  CScriptEntry broken = entry;
  broken.BigFilename = "data\\notbig.big";
  broken.Filename = "crowd.fsh";
  EXPECT_EQ(ProcessScript(*g.app, broken, dataBuffer), ScriptResult::Failed);
  EXPECT_EQ(ProcessBackup(*g.app, broken, backupBuffer), ScriptResult::Failed);
  EXPECT_EQ(fat.sizeField("crowd.fsh"), 2000);
  // One "ERR_OPENBIG" per operation: a failed archive is not remembered.
  EXPECT_EQ(
      std::count_if(g.host.messages.begin(), g.host.messages.end(),
                    [](const RecordedMessage& m) { return m.text.rfind("ERR_OPENBIG", 0) == 0; }),
      2);
  // The archives are closed first, so that the last check finds the written entry in the file on
  // disk.
  EXPECT_TRUE(g.app->game.TheBigs->CloseAll());
  EXPECT_EQ(*archiveEntry(g.path("data/sceneassets/stadium.big"), "stad_1.rx2"), data);
}

// An index that cannot take the new size (its hash module does not run) would tell the game a
// size the archive no longer holds: the write fails, and the index is named.
TEST(ScriptOps, WriteFailsWhenTheFatRecordCannotFollow) {
  GameFixture g;
  auto fat = std::make_shared<CFat>(std::make_unique<CCAsm>());
  ASSERT_TRUE(fat->LoadFile(g.path("data/fifa.fat")));
  g.app->game.TheFat = fat;
  CScriptEntry entry;
  entry.BigFilename = "data\\sceneassets\\stadium.big";
  entry.Filename = "stad_1.rx2";
  const auto dataBuffer = std::make_shared<DataCollection>(
      DataCollection{std::make_shared<CBinaryData>(pattern(1234, 77))});

  EXPECT_EQ(ProcessScript(*g.app, entry, dataBuffer), ScriptResult::Failed);
  EXPECT_THAT(g.host.texts(), ::testing::Contains(::testing::StartsWith(
                                  "ERR_WRITEFILE: " + g.path("data/fifa.fat").string())));
  EXPECT_TRUE(g.app->game.TheBigs->CloseAll());
}

// Closing the game's files after a write: an archive that cannot be flushed and an index that
// cannot be renamed over are each told once, in the words the user has always seen.
TEST(ScriptOps, ClosingTheGameFilesTellsWhatCouldNotBeWritten) {
  GameFixture g;
  CScriptEntry entry;
  entry.BigFilename = "data\\sceneassets\\stadium.big";
  entry.Filename = "stad_1.rx2";
  const auto dataBuffer = std::make_shared<DataCollection>(
      DataCollection{std::make_shared<CBinaryData>(pattern(1234, 77))});
  ASSERT_EQ(ProcessScript(*g.app, entry, dataBuffer), ScriptResult::Done);
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) {
    return op == fs::FileOp::Flush || op == fs::FileOp::Rename;
  });
  const bool closed = closeGameArchives(*g.app);
  const bool saved = saveGameIndex(*g.app);
  fs::setFaultHook({});
  EXPECT_FALSE(closed);
  EXPECT_FALSE(saved);
  EXPECT_EQ(g.host.texts(),
            (std::vector<std::string>{"ERR_CLOSEBIG",
                                      "ERR_WRITEFILE: " + g.path("data/fifa.fat").string()}));
}

// A place a package adds has nothing to back up: that is no error, and nothing is said (the
// restore removes what the package added).
TEST(ScriptOps, BackupOfMissingLooseFileLeavesBufferEmptyAndSaysNothing) {
  GameFixture g;
  CScriptEntry entry;
  entry.Filename = "data\\loose\\absent.fsh";
  const auto backupBuffer =
      std::make_shared<DataCollection>(DataCollection{std::make_shared<CBinaryData>()});
  EXPECT_EQ(ProcessBackup(*g.app, entry, backupBuffer), ScriptResult::Absent);
  EXPECT_EQ((*backupBuffer)[0]->size(), 0);
  EXPECT_THAT(g.host.texts(), ::testing::IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(g.path("data/loose/absent.fsh")));
}

}  // namespace
}  // namespace tw::test
