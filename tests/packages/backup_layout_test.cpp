// The backup package's layout: the chunks in their order, the offsets of the saved contents, and
// the very bytes the program has always written (older backups must still read, and a backup
// written now must be what an older version reads).
#include "packages/backup_layout.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "package_fixtures.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

struct SampleBackup {
  CStadiumEntry record = test::sampleRecord();
  DataCollection data{std::make_shared<CBinaryData>(test::patternBytes(3000, 9)),
                      std::make_shared<CBinaryData>(),  // a file that was not there
                      std::make_shared<CBinaryData>(test::patternBytes(17, 4))};
  std::string saveTime = "15/12/2026 08:30:00";

  std::optional<BackupLayout> layout() const {
    std::vector<uint64_t> sizes;
    for (const auto& d : data) sizes.push_back(d ? uint64_t(d->size()) : 0);
    return BackupLayout::of(record.Script, record.archiveLayouts.get(), sizes, saveTime);
  }
};

// The backup written by the streaming writer into a new file at path, and read back whole.
std::optional<Bytes> written(const fs::Path& path, const BackupLayout& layout,
                             const DataCollection& data) {
  auto file = fs::File::open(path, fs::File::Mode::CreateNew);
  if (!file || !writeBackupFile(*file, layout, data) || !file->close()) return std::nullopt;
  return fs::readFile(path).take();
}

uint32_t crcOf(const Bytes& bytes) {
  return uint32_t(::crc32(0, bytes.data(), uInt(bytes.size())));
}

TEST(BackupLayout, ReadsBackAsScriptAndBackupData) {
  TempDir dir;
  const SampleBackup sample;
  auto layout = sample.layout();
  ASSERT_TRUE(layout);
  auto path = dir / "backup_fifa.stb";
  ASSERT_TRUE(written(path, *layout, sample.data));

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
  const auto& script = sample.record.Script;
  ASSERT_EQ(meta.Script.size(), script.size());
  for (size_t i = 0; i < script.size(); ++i) {
    EXPECT_TRUE(meta.Script[i]->sameFields(*script[i])) << "script entry " << i;
  }
  EXPECT_EQ(meta.Script[2]->FSHName, "logo");

  ASSERT_TRUE(reader.Load(path, PackageRead::Data));
  const auto& data = *reader.StadiumEntry->data;
  ASSERT_EQ(data.size(), sample.data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    EXPECT_EQ(data[i]->GetData(), sample.data[i]->GetData()) << "buffer " << i;
  }
}

TEST(BackupLayout, KeepsTheBackupLayout) {
  TempDir dir;
  const SampleBackup sample;
  auto layout = sample.layout();
  ASSERT_TRUE(layout);
  auto bytes = written(dir / "backup.stb", *layout, sample.data);
  ASSERT_TRUE(bytes);
  // The bytes the backup writer has always written for this backup (its size and CRC-32).
  EXPECT_EQ(bytes->size(), 3361u);
  EXPECT_EQ(crcOf(*bytes), 2815543011u);
  EXPECT_EQ(layout->fileSize(), bytes->size());

  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  std::vector<std::string> tags;
  for (const auto& c : chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"STIX", "VERS", "STNF", "PICT", "DATA", "DAEN", "DAEN",
                                            "DAEN", "SCRP", "SCFL", "SCFL", "SCFS", "SCFL"}));
  EXPECT_EQ(chunks[0].end, bytes->size());
  EXPECT_EQ(chunks[3].end - chunks[3].header, 8u);  // empty PICT
  EXPECT_EQ(chunks[6].end - chunks[6].header, 8u);  // empty buffer -> DAEN of Length 0
  // The layout's offsets are where the chunks lie.
  EXPECT_EQ(layout->head().size(), chunks[5].header);
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(layout->entryAt(k), chunks[5 + k].header) << k;
  EXPECT_EQ(layout->tailAt(), chunks[8].header);
  EXPECT_EQ(layout->tail().size(), bytes->size() - chunks[8].header);

  // VERS: Int32 0, Int32 0, the save time as a string, which the layout reads back.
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
  auto file = fs::File::open(dir / "backup.stb", fs::File::Mode::Read);
  ASSERT_TRUE(file);
  EXPECT_EQ(readBackupSaveTime(*file), "15/12/2026 08:30:00");
}

TEST(BackupLayout, ArchiveLayoutsComeLastAndReadBack) {
  TempDir dir;
  SampleBackup sample;
  const auto plainLayout = sample.layout();
  ASSERT_TRUE(plainLayout);
  const auto plain = written(dir / "plain.stb", *plainLayout, sample.data);
  auto layouts = std::make_shared<SavedArchiveLayouts>();
  layouts->push_back({"data\\sceneassets\\stadium.big", test::patternBytes(40, 2)});
  layouts->push_back({"data\\fe\\art.big", {}});
  sample.record.archiveLayouts = layouts;
  const auto layout = sample.layout();
  ASSERT_TRUE(layout);
  auto path = dir / "backup_fifa.stb";
  auto bytes = written(path, *layout, sample.data);
  ASSERT_TRUE(bytes && plain);
  EXPECT_EQ(bytes->size(), 3472u);  // as the backup writer has always written it
  EXPECT_EQ(crcOf(*bytes), 133973696u);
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

  for (PackageRead mode : {PackageRead::Metadata, PackageRead::Data}) {
    CPkgReader reader;
    ASSERT_TRUE(reader.Load(path, mode));
    if (mode == PackageRead::Data) {
      EXPECT_EQ(reader.StadiumEntry->data->size(), sample.data.size());
      continue;
    }
    EXPECT_EQ(reader.StadiumEntry->Name, "BACKUP");
    EXPECT_EQ(reader.StadiumEntry->Script.size(), sample.record.Script.size());
    ASSERT_TRUE(reader.StadiumEntry->archiveLayouts);
    const auto& read = *reader.StadiumEntry->archiveLayouts;
    ASSERT_EQ(read.size(), 2u);
    for (size_t k = 0; k < read.size(); ++k) {
      EXPECT_EQ(read[k].BigFilename, (*layouts)[k].BigFilename);
      EXPECT_EQ(read[k].layout, (*layouts)[k].layout);
    }
  }
}

TEST(BackupLayout, EmptyBackupLoads) {
  TempDir dir;
  auto path = dir / "backup.stb";
  const auto layout = BackupLayout::of({}, nullptr, {}, "x");
  ASSERT_TRUE(layout);
  auto bytes = written(path, *layout, {});
  ASSERT_TRUE(bytes);
  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  EXPECT_EQ(chunks[0].end, bytes->size());  // exactly its root chunk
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

// What cannot be laid out or written as laid out is refused instead of written cut short.
TEST(BackupLayout, RefusesWhatItCannotStore) {
  TempDir dir;
  SampleBackup sample;
  // A text that cannot be stored, a content or a file over 2 GiB - 1.
  const uint64_t huge = uint64_t(1) << 31;
  EXPECT_FALSE(BackupLayout::of(sample.record.Script, nullptr, std::vector<uint64_t>{huge}, "x"));
  EXPECT_FALSE(BackupLayout::of(sample.record.Script, nullptr,
                                std::vector<uint64_t>{huge / 2, huge / 2}, "x"));
  auto longName = std::make_shared<CScriptEntry>(*sample.record.Script[0]);
  longName->Filename = std::string(40000, 'n');
  sample.record.Script[0] = longName;
  EXPECT_FALSE(sample.layout());
  // Contents that are not those laid out.
  const auto layout = BackupLayout::of({}, nullptr, std::vector<uint64_t>{3, 0}, "x");
  ASSERT_TRUE(layout);
  const DataCollection wrongSize{std::make_shared<CBinaryData>(Bytes{1, 2}), nullptr};
  const DataCollection tooFew{std::make_shared<CBinaryData>(Bytes{1, 2, 3})};
  for (const DataCollection* data : {&wrongSize, &tooFew}) {
    auto file = fs::File::open(dir / "b.stb", fs::File::Mode::Create);
    ASSERT_TRUE(file);
    EXPECT_FALSE(writeBackupFile(*file, *layout, *data));
  }
  auto file = fs::File::open(dir / "b.stb", fs::File::Mode::Create);
  ASSERT_TRUE(file);
  BackupFileWriter writer(*file, *layout);
  ASSERT_TRUE(writer.head());
  EXPECT_FALSE(writer.tail());  // before its entries
}

}  // namespace
}  // namespace tw
