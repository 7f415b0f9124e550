#include "packages/pkg_writer.h"

#include <gtest/gtest.h>

#include "package_fixtures.h"
#include "packages/pkg_reader.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

size_t filesIn(const fs::Path& folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

CPkgBackupWriter sampleBackup() {
  CPkgBackupWriter writer;
  writer.OrigEntry = std::make_shared<CStadiumEntry>(test::sampleRecord());
  writer.BackupData = std::make_shared<DataCollection>();
  writer.BackupData->push_back(std::make_shared<CBinaryData>(test::patternBytes(3000, 9)));
  writer.BackupData->push_back(std::make_shared<CBinaryData>());  // a file that was not there
  writer.BackupData->push_back(std::make_shared<CBinaryData>(test::patternBytes(17, 4)));
  writer.saveTime = "15/12/2026 08:30:00";
  return writer;
}

TEST(BackupWriter, ReadsBackAsScriptAndBackupData) {
  TempDir dir;
  CPkgBackupWriter writer = sampleBackup();
  auto path = dir / "backup_fifa.stb";
  ASSERT_TRUE(writer.Save(path));

  CPkgReader reader;
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  const auto& meta = *reader.StadiumEntry;
  EXPECT_EQ(meta.Name, "BACKUP");
  EXPECT_EQ(meta.Location, "BACKUP");
  EXPECT_EQ(meta.Copyright, "BACKUP");
  EXPECT_EQ(meta.Replaces, "alpicd");
  EXPECT_EQ(meta.UniqueD1, -1);
  EXPECT_EQ(meta.UniqueD2, -1);
  EXPECT_EQ(meta.ReqVersion, 0);
  EXPECT_FALSE(meta.HasExtended);
  EXPECT_FALSE(meta.Picture);
  EXPECT_FALSE(meta.PictureBig);
  const auto& script = writer.OrigEntry->Script;
  ASSERT_EQ(meta.Script.size(), script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    EXPECT_TRUE(meta.Script[i]->sameFields(*script[i])) << "script entry " << i;
  }
  EXPECT_EQ(meta.Script[2]->FSHName, "logo");

  ASSERT_TRUE(reader.Load(path, PackageRead::Data));
  const auto& data = *reader.StadiumEntry->data;
  ASSERT_EQ(data.size(), writer.BackupData->size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(data[i]->GetData(), (*writer.BackupData)[i]->GetData()) << "buffer " << i;
  }
}

TEST(BackupWriter, KeepsTheBackupLayout) {
  CPkgBackupWriter writer = sampleBackup();
  auto bytes = writer.build();
  ASSERT_TRUE(bytes);
  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  std::vector<std::string> tags;
  for (const auto& c : chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"STIX", "VERS", "STNF", "PICT", "DATA", "DAEN", "DAEN",
                                            "DAEN", "SCRP", "SCFL", "SCFL", "SCFS", "SCFL"}));
  EXPECT_EQ(chunks[0].end, bytes->size());
  EXPECT_EQ(chunks[3].end - chunks[3].header, 8u);  // empty PICT
  EXPECT_EQ(chunks[6].end - chunks[6].header, 8u);  // empty buffer -> DAEN of Length 0

  // VERS: Int32 0, Int32 0, the save time as a string.
  ByteReader vers(
      ByteSpan(*bytes).subspan(chunks[1].header + 8, chunks[1].end - chunks[1].header - 8));
  EXPECT_EQ(vers.i32le(), 0);
  EXPECT_EQ(vers.i32le(), 0);
  auto count = vers.i16le();
  ASSERT_TRUE(count);
  auto text = vers.bytes(size_t(*count));
  ASSERT_TRUE(text);
  EXPECT_EQ(std::string(text->begin(), text->end()), "15/12/2026 08:30:00");
  EXPECT_TRUE(vers.atEnd());
}

TEST(BackupWriter, ArchiveLayoutsComeLastAndReadBack) {
  CPkgBackupWriter writer = sampleBackup();
  const auto plain = writer.build();
  auto record = std::make_shared<CStadiumEntry>(*writer.OrigEntry);
  auto layouts = std::make_shared<SavedArchiveLayouts>();
  layouts->push_back({"data\\sceneassets\\stadium.big", test::patternBytes(40, 2)});
  layouts->push_back({"data\\fe\\art.big", {}});
  record->archiveLayouts = layouts;
  writer.OrigEntry = record;
  auto bytes = writer.build();
  ASSERT_TRUE(bytes && plain);
  // The chunks before it are those of a backup without layouts: a reader that passes over the
  // last chunk reads the same record, script and data.
  ASSERT_GT(bytes->size(), plain->size());
  EXPECT_TRUE(std::equal(plain->begin() + 8, plain->end(), bytes->begin() + 8));
  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  std::vector<std::string> tags;
  for (const auto& c : chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags.back(), "BGLY");
  EXPECT_EQ(chunks.back().end, bytes->size());

  TempDir dir;
  auto path = dir / "backup_fifa.stb";
  ASSERT_TRUE(fs::writeFileAtomic(path, *bytes));
  for (PackageRead mode : {PackageRead::Metadata, PackageRead::Data}) {
    CPkgReader reader;
    ASSERT_TRUE(reader.Load(path, mode));
    if (mode == PackageRead::Data) {
      EXPECT_EQ(reader.StadiumEntry->data->size(), writer.BackupData->size());
      continue;
    }
    EXPECT_EQ(reader.StadiumEntry->Name, "BACKUP");
    EXPECT_EQ(reader.StadiumEntry->Script.size(), record->Script.size());
    ASSERT_TRUE(reader.StadiumEntry->archiveLayouts);
    const auto& read = *reader.StadiumEntry->archiveLayouts;
    ASSERT_EQ(read.size(), 2u);
    for (size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].BigFilename, (*layouts)[k].BigFilename);
      EXPECT_EQ(read[k].layout, (*layouts)[k].layout);
    }
  }
}

TEST(BackupWriter, EmptyBackupLoadsAndReplacesLongerFile) {
  TempDir dir;
  auto path = dir / "backup.stb";
  ASSERT_TRUE(fs::writeFileAtomic(path, Bytes(100000, 0x77)));
  CPkgBackupWriter writer;
  writer.OrigEntry = std::make_shared<CStadiumEntry>();
  writer.BackupData = std::make_shared<DataCollection>();
  ASSERT_TRUE(writer.Save(path));

  auto bytes = fs::readFile(path);
  ASSERT_TRUE(bytes);
  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  EXPECT_EQ(chunks[0].end, bytes->size());  // exactly its root chunk, nothing of the old file
  for (const auto& c : chunks) {
    if (c.tag == "DATA" || c.tag == "SCRP") {
      EXPECT_EQ(c.end - c.header, 8u) << c.tag;
    }
  }
  CPkgReader reader;
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  EXPECT_TRUE(reader.StadiumEntry->Script.empty());
  ASSERT_TRUE(reader.Load(path, PackageRead::Data));
  EXPECT_TRUE(reader.StadiumEntry->data->empty());
}

TEST(BackupWriter, SaveReportsFailureAndKeepsOldBackup) {
  TempDir dir;
  auto path = dir / "backup.stb";
  ASSERT_TRUE(fs::writeFileAtomic(path, Bytes{1, 2, 3}));
  CPkgBackupWriter writer = sampleBackup();
  for (auto failing :
       {fs::FileOp::Open, fs::FileOp::Write, fs::FileOp::Flush, fs::FileOp::Rename}) {
    fs::setFaultHook([&](fs::FileOp op, const fs::Path&) { return op == failing; });
    bool saved = writer.Save(path);
    fs::setFaultHook({});
    EXPECT_FALSE(saved) << int(failing);
    EXPECT_EQ(fs::readFile(path), (Bytes{1, 2, 3}));
    EXPECT_EQ(filesIn(dir.path()), 1u);
  }
  EXPECT_FALSE(writer.Save(dir / "no" / "backup.stb"));

  CPkgBackupWriter unset;
  EXPECT_FALSE(unset.Save(path));
  // A text that cannot be stored fails the save instead of writing a truncated script.
  writer.OrigEntry->Script[0]->Filename = std::string(40000, 'n');
  EXPECT_FALSE(writer.Save(path));
  EXPECT_EQ(fs::readFile(path), (Bytes{1, 2, 3}));
}

// The game's own database records of a base package made from the game: written in a chunk of
// their own, read back as they were, and passed over where the record is read without them.
TEST(PackageWriter, GameDatabaseRecordsRoundTrip) {
  TempDir dir;
  CStadiumEntry record = test::sampleRecord();
  record.UniqueD1 = 0;
  auto records = std::make_shared<GameDatabaseRecords>();
  records->names.push_back({"eng", 7, Bytes{'E', 's', 't', 'a', 'd', 'i', 'o', 0}});
  records->names.push_back({"jpn", 3, Bytes{0xE5, 0x9F, 0xBA, 0}});
  records->properties = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  record.gameRecords = records;
  const fs::Path path = dir / "base.sti";
  ASSERT_TRUE(savePackage(path, record, false));
  CPkgReader reader(nullptr, {});
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  const auto& read = reader.StadiumEntry->gameRecords;
  ASSERT_TRUE(read);
  ASSERT_EQ(read->names.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(read->names[i].code, records->names[i].code);
    EXPECT_EQ(read->names[i].textLength, records->names[i].textLength);
    EXPECT_EQ(read->names[i].body, records->names[i].body);
  }
  EXPECT_EQ(read->properties, records->properties);
  EXPECT_EQ(reader.StadiumEntry->Name, record.Name);
  EXPECT_TRUE(reader.loadWhole(path).ok());

  // A name record whose body is not its length rounded up is not one this program wrote.
  records->names[0].body.push_back(0);
  ASSERT_TRUE(savePackage(path, record, false));
  EXPECT_FALSE(CPkgReader(nullptr, {}).Load(path, PackageRead::Metadata));
}

}  // namespace
}  // namespace tw
