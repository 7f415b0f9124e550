#include "packages/pkg_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "package_fixtures.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "support/counting_decoder.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

std::vector<std::string> namesIn(const fs::Path& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

void expectSamePicture(const PictureRef& read, const PictureRef& written, PictureFormat format,
                       int width, int height) {
  ASSERT_TRUE(read);
  EXPECT_EQ(read->bytes, written->bytes);
  EXPECT_EQ(read->info.format, format);
  EXPECT_EQ(read->info.width, width);
  EXPECT_EQ(read->info.height, height);
}

void expectSameMetadata(const CStadiumEntry& read, const CStadiumEntry& written) {
  EXPECT_EQ(read.Name, written.Name);
  EXPECT_EQ(read.Location, written.Location);
  EXPECT_EQ(read.Copyright, written.Copyright);
  EXPECT_EQ(read.Replaces, written.Replaces);
  EXPECT_EQ(read.UniqueD1, written.UniqueD1);
  EXPECT_EQ(read.UniqueD2, written.UniqueD2);
  EXPECT_EQ(read.ReqVersion, written.ReqVersion);
  EXPECT_EQ(read.HasExtended, written.HasExtended);
  EXPECT_EQ(read.Capacity, written.Capacity);
  EXPECT_EQ(read.yearbuilt, written.yearbuilt);
  EXPECT_EQ(read.HomeTeamId, written.HomeTeamId);
  EXPECT_EQ(read.Id, 0);
  ASSERT_EQ(read.Script.size(), written.Script.size());
  for (size_t i = 0; i < read.Script.size(); ++i) {
    EXPECT_TRUE(read.Script[i]->sameFields(*written.Script[i])) << "script entry " << i;
  }
}

void expectDefaultsExceptData(const CStadiumEntry& r) {
  EXPECT_EQ(r.Name, "");
  EXPECT_EQ(r.Location, "");
  EXPECT_EQ(r.Copyright, "");
  EXPECT_EQ(r.Replaces, "");
  EXPECT_EQ(r.UniqueD1, 0);
  EXPECT_EQ(r.UniqueD2, 0);
  EXPECT_EQ(r.ReqVersion, 0);
  EXPECT_FALSE(r.HasExtended);
  EXPECT_EQ(r.Capacity, 0);
  EXPECT_EQ(r.yearbuilt, 0);
  EXPECT_EQ(r.HomeTeamId, 0);
  EXPECT_FALSE(r.Picture);
  EXPECT_FALSE(r.PictureBig);
  EXPECT_TRUE(r.Script.empty());
}

class PackageRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(PackageRoundTrip, EveryModeReturnsWhatWasWritten) {
  const bool compressed = GetParam();
  TempDir dir;
  CStadiumEntry written = test::sampleRecord();
  auto path = dir / "stadium.sti";
  ASSERT_TRUE(savePackage(path, written, compressed));

  StbPictureDecoder decoder;
  int pumps = 0;
  CPkgReader reader(&decoder, [&] { ++pumps; });
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  const CStadiumEntry& meta = *reader.StadiumEntry;
  EXPECT_EQ(meta.Filename, path);
  expectSameMetadata(meta, written);
  expectSamePicture(meta.Picture, written.Picture, PictureFormat::Bmp, 4, 3);
  expectSamePicture(meta.PictureBig, written.PictureBig, PictureFormat::Png, 16, 9);
  ASSERT_TRUE(meta.data);
  EXPECT_TRUE(meta.data->empty());
  EXPECT_GT(pumps, 10);  // once per chunk header

  ASSERT_TRUE(reader.Load(path, PackageRead::Data));
  const CStadiumEntry& data = *reader.StadiumEntry;
  EXPECT_EQ(data.Filename, path);
  expectDefaultsExceptData(data);
  ASSERT_EQ(data.data->size(), written.data->size());
  for (size_t i = 0; i < data.data->size(); ++i) {
    EXPECT_EQ((*data.data)[i]->GetData(), (*written.data)[i]->GetData()) << "data entry " << i;
  }
  // Both in one read (the first load left the file plain): the record, and the entries left in
  // the file.
  ASSERT_TRUE(reader.Load(path, PackageRead::RecordAndDataInPlace));
  const CStadiumEntry& both = *reader.StadiumEntry;
  expectSameMetadata(both, written);
  ASSERT_EQ(both.data->size(), written.data->size());
  for (size_t i = 0; i < both.data->size(); ++i) {
    EXPECT_TRUE((*both.data)[i]->fileRange()) << "data entry " << i;
    EXPECT_EQ((*both.data)[i]->GetData(), (*written.data)[i]->GetData()) << "data entry " << i;
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"stadium.sti"});
}

INSTANTIATE_TEST_SUITE_P(PlainAndCompressed, PackageRoundTrip, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Compressed" : "Plain"; });

TEST(PackageWriter, ChunkLengthsTileTheirParents) {
  auto bytes = writePackage(test::sampleRecord(), false);
  ASSERT_TRUE(bytes);
  std::vector<test::ChunkInfo> chunks;
  ASSERT_TRUE(test::collectChunks(*bytes, 0, bytes->size(), chunks));
  std::vector<std::string> tags;
  for (const auto& c : chunks) tags.push_back(c.tag);
  EXPECT_EQ(tags, (std::vector<std::string>{"STIX", "VERS", "STNF", "STNE", "PICT", "PI40", "PI80",
                                            "DATA", "DAEN", "DAEN", "DAEN", "SCRP", "SCFL", "SCFL",
                                            "SCFS", "SCFL"}));
  // Texts are stored in Windows-1252: "Estádio Zürich" is 14 bytes there.
  size_t stnf = chunks[2].header + 8;
  EXPECT_EQ(loadU16le(bytes->data() + stnf), 14);
  EXPECT_EQ(std::memcmp(bytes->data() + stnf + 2,
                        "Est\xE1"
                        "dio Z\xFCrich",
                        14),
            0);
}

TEST(PackageWriter, TooLongTextIsRefused) {
  CStadiumEntry r;
  r.Name = std::string(32768, 'x');
  EXPECT_FALSE(writePackage(r, false));
  r.Name = std::string(32767, 'x');
  EXPECT_TRUE(writePackage(r, false));
}

TEST(CompressedPackage, FirstLoadLeavesPlainPackageThatLoadsAgain) {
  TempDir dir;
  CStadiumEntry written = test::sampleRecord();
  auto path = dir / "c.sti";
  ASSERT_TRUE(savePackage(path, written, true));
  auto plain = writePackage(written, false);

  CPkgReader reader;
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  auto onDisk = fs::readFile(path);
  ASSERT_TRUE(onDisk);
  EXPECT_EQ(*onDisk, *plain);  // exactly the plain image, no leftover envelope bytes
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"c.sti"});

  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  expectSameMetadata(*reader.StadiumEntry, written);
  ASSERT_TRUE(reader.Load(path, PackageRead::Data));
  EXPECT_EQ(reader.StadiumEntry->data->size(), 3u);
}

TEST(CompressedPackage, KeepsLoadingWhenItCannotBeWrittenBack) {
  TempDir dir;
  CStadiumEntry written = test::sampleRecord();
  auto path = dir / "c.sti";
  ASSERT_TRUE(savePackage(path, written, true));
  auto before = fs::readFile(path);

  // Stands in for a read-only file or folder (permissions do not stop root).
  for (auto failing : {fs::FileOp::Open, fs::FileOp::Write, fs::FileOp::Rename}) {
    fs::setFaultHook([&](fs::FileOp op, const fs::Path& p) {
      return op == failing && (op != fs::FileOp::Open || p != path);
    });
    CPkgReader reader;
    bool meta = reader.Load(path, PackageRead::Metadata);
    auto metaRecord = reader.StadiumEntry;
    bool data = reader.Load(path, PackageRead::Data);
    fs::setFaultHook({});
    ASSERT_TRUE(meta);
    ASSERT_TRUE(data);
    expectSameMetadata(*metaRecord, written);
    EXPECT_EQ(reader.StadiumEntry->data->size(), 3u);
    EXPECT_EQ(fs::readFile(path), before);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"c.sti"});
  }
}

TEST(CompressedPackage, InspectionLeavesItCompressed) {
  TempDir dir;
  auto path = dir / "c.sti";
  ASSERT_TRUE(savePackage(path, test::sampleRecord(), true));
  auto before = fs::readFile(path);
  CPkgReader reader;
  reader.writeBackPlain = false;
  ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
  EXPECT_EQ(fs::readFile(path), before);
}

// A plain package assembled chunk by chunk, for trees the writer would not make.
struct Tree {
  ChunkWriter w;
  Bytes finish(const fs::Path& path) {
    Bytes b = w.take();
    EXPECT_TRUE(fs::writeFileAtomic(path, b));
    return b;
  }
};

TEST(PackageReader, EmptyRootGivesDefaults) {
  TempDir dir;
  Tree t;
  t.w.beginChunk("STIX");
  t.w.endChunk();
  t.finish(dir / "e.sti");
  CPkgReader reader;
  ASSERT_TRUE(reader.Load(dir / "e.sti", PackageRead::Metadata));
  expectDefaultsExceptData(*reader.StadiumEntry);
  EXPECT_TRUE(reader.StadiumEntry->data->empty());
}

TEST(PackageReader, SkipsUnknownAndExtraBytesAndLaterChunksWin) {
  TempDir dir;
  Tree t;
  auto& w = t.w;
  w.beginChunk("STIX");
  w.beginChunk("ZZZZ");
  w.raw(Bytes(10, 0xEE));
  w.endChunk();
  w.beginChunk("VERS");
  w.int32(31);
  w.int32(0);
  w.string("15.12.2026 08:00:00");
  w.endChunk();
  for (const char* name : {"First", "Second"}) {
    w.beginChunk("STNF");
    w.string(name);
    w.string("");
    w.string("c");
    w.string("r");
    w.int32(5);
    w.int32(6);
    w.raw(Bytes(7, 0x55));  // extra bytes after the fields
    w.endChunk();
  }
  w.beginChunk("PICT");
  w.beginChunk("PI99");
  w.raw(Bytes{1, 2, 3});
  w.endChunk();
  w.beginChunk("PI80");
  w.raw(test::makeBmp(2, 2));
  w.endChunk();
  w.endChunk();
  for (int k = 0; k < 2; ++k) {
    w.beginChunk("DATA");
    w.beginChunk("XXXX");
    w.raw(Bytes{9});
    w.endChunk();
    w.beginChunk("DAEN");
    w.raw(Bytes{uint8_t(k), 1});
    w.endChunk();
    w.endChunk();
    w.beginChunk("SCRP");
    w.beginChunk("SCXX");
    w.endChunk();
    w.beginChunk("SCFL");
    w.string("a.big");
    w.string("f" + std::to_string(k));
    w.int32(k);
    w.int32(0);
    w.endChunk();
    w.endChunk();
  }
  w.endChunk();
  t.finish(dir / "p.sti");

  StbPictureDecoder decoder;
  CPkgReader reader(&decoder);
  ASSERT_TRUE(reader.Load(dir / "p.sti", PackageRead::Metadata));
  const auto& r = *reader.StadiumEntry;
  EXPECT_EQ(r.ReqVersion, 31);
  EXPECT_EQ(r.Name, "Second");
  EXPECT_EQ(r.Location, "");
  EXPECT_EQ(r.UniqueD1, 5);
  EXPECT_FALSE(r.HasExtended);
  EXPECT_FALSE(r.Picture);
  ASSERT_TRUE(r.PictureBig);
  EXPECT_EQ(r.PictureBig->info.width, 2);
  ASSERT_EQ(r.Script.size(), 2u);
  EXPECT_EQ(r.Script[0]->Filename, "f0");
  EXPECT_EQ(r.Script[1]->Filename, "f1");
  EXPECT_EQ(r.Script[1]->ReplaceIndex, 1);

  ASSERT_TRUE(reader.Load(dir / "p.sti", PackageRead::Data));
  ASSERT_EQ(reader.StadiumEntry->data->size(), 2u);
  EXPECT_EQ((*reader.StadiumEntry->data)[0]->GetData(), (Bytes{0, 1}));
  EXPECT_EQ((*reader.StadiumEntry->data)[1]->GetData(), (Bytes{1, 1}));
}

TEST(PackageReader, FailedLoadKeepsPreviousRecord) {
  TempDir dir;
  ASSERT_TRUE(savePackage(dir / "good.sti", test::sampleRecord(), false));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "bad.sti", Bytes{'S', 'T', 'I', 'X', 1, 0, 0, 0}));
  CPkgReader reader;
  ASSERT_TRUE(reader.Load(dir / "good.sti", PackageRead::Metadata));
  auto kept = reader.StadiumEntry;
  EXPECT_FALSE(reader.Load(dir / "bad.sti", PackageRead::Metadata));
  EXPECT_FALSE(reader.Load(dir / "missing.sti", PackageRead::Metadata));
  EXPECT_EQ(reader.StadiumEntry, kept);
  EXPECT_FALSE(fs::fileExists(dir / "missing.sti"));
}

TEST(PackageReader, WithoutDecoderKeepsPictureBytesUnchecked) {
  TempDir dir;
  CStadiumEntry r;
  auto pic = std::make_shared<StadiumPicture>();
  pic->bytes = Bytes{'n', 'o', 'p', 'e'};
  r.Picture = pic;
  ASSERT_TRUE(savePackage(dir / "p.sti", r, false));
  CPkgReader plainReader;
  ASSERT_TRUE(plainReader.Load(dir / "p.sti", PackageRead::Metadata));
  EXPECT_EQ(plainReader.StadiumEntry->Picture->bytes, pic->bytes);
  EXPECT_EQ(plainReader.StadiumEntry->Picture->info.format, PictureFormat::Unknown);
  StbPictureDecoder decoder;
  CPkgReader checkingReader(&decoder);
  EXPECT_FALSE(checkingReader.Load(dir / "p.sti", PackageRead::Metadata));
  // The data mode does not look at pictures.
  EXPECT_TRUE(checkingReader.Load(dir / "p.sti", PackageRead::Data));
}

// The reader parses short fields inside its 64 KiB read window and reads longer ones on their
// own: a record whose texts together exceed the window, and pictures that end inside it, cross
// its end and are longer than it, read back whole in every mode and form.
TEST(PackageReader, FieldsAndPicturesOnBothSidesOfTheReadWindow) {
  TempDir dir;
  CStadiumEntry written = test::sampleRecord();
  auto text = [](char first, size_t n) {  // n characters, every 97th one converted
    std::string out;
    for (size_t i = 0; i < n; ++i)
      out += i % 97 == 0 ? std::string("\xC3\xA9") : std::string(1, first);
    return out;
  };
  written.Name = text('N', 30000);
  written.Location = text('L', 30000);
  written.Copyright = text('C', 6000);  // the three fields: more than 64 KiB
  written.Replaces = "alpicd";
  const struct { size_t small, big; } sizes[] = {{1000, 60000}, {60000, 70000}, {65535, 65536}};
  for (const auto& size : sizes) {
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::to_string(size.small) + "/" + std::to_string(size.big) +
                   (compressed ? " compressed" : " plain"));
      auto small = std::make_shared<StadiumPicture>();
      small->bytes = test::patternBytes(size.small, 3);
      auto big = std::make_shared<StadiumPicture>();
      big->bytes = test::patternBytes(size.big, 5);
      written.Picture = small;
      written.PictureBig = big;
      const auto path = dir / "wide.sti";
      ASSERT_TRUE(savePackage(path, written, compressed));
      CPkgReader reader;
      reader.writeBackPlain = false;
      ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
      const StadiumEntryRef meta = reader.StadiumEntry;
      ASSERT_TRUE(reader.loadWhole(path).ok());
      for (const StadiumEntryRef& read : {meta, reader.StadiumEntry}) {
        expectSameMetadata(*read, written);
        ASSERT_TRUE(read->Picture && read->PictureBig);
        EXPECT_EQ(read->Picture->bytes, small->bytes);
        EXPECT_EQ(read->PictureBig->bytes, big->bytes);
      }
    }
  }
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The whole read: the record the metadata mode gives, every data entry counted, and the faults
// that the two separate modes would find only one at a time (or not at all: a file without its
// "STNF" record reads in both as identity 0:0).
TEST(PackageReader, WholeReadChecksTheDataAreaAndTheRecord) {
  TempDir dir;
  const CStadiumEntry written = test::sampleRecord();
  const Bytes plain = *writePackage(written, false);
  auto chunkAt = [&](const char* tag) {
    auto it = std::search(plain.begin(), plain.end(), tag, tag + 4);
    return static_cast<size_t>(it - plain.begin());
  };
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    bool compressed;
    PackageFault fault;
  };
  const std::vector<Case> cases = {
      {"whole", [](Bytes&) {}, false, PackageFault::None},
      {"whole, compressed", [](Bytes&) {}, true, PackageFault::None},
      {"data entry longer than its area", [&](Bytes& b) { b[chunkAt("DAEN") + 6] ^= 0x01; }, false,
       PackageFault::DataEntry},
      {"data entry longer than its area, compressed",
       [&](Bytes& b) { b[chunkAt("DAEN") + 6] ^= 0x01; }, true, PackageFault::DataEntry},
      {"no record", [&](Bytes& b) { b[chunkAt("STNF") + 3] = 'X'; }, false, PackageFault::NoRecord},
      {"cut short", [](Bytes& b) { b.pop_back(); }, false, PackageFault::Structure},
      {"not a package", [](Bytes& b) { b[0] = 'X'; }, false, PackageFault::NotAPackage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes image = plain;
    c.damage(image);
    if (c.compressed) image = *compressPackageImage(image);
    const auto path = dir / "whole.sti";
    ASSERT_TRUE(fs::writeFileAtomic(path, image));
    CPkgReader reader;
    reader.writeBackPlain = false;
    const PackageCheck check = reader.loadWhole(path);
    EXPECT_EQ(check.fault, c.fault) << packageFaultText(check.fault);
    EXPECT_EQ(*fs::readFile(path), image);  // only read
    if (c.fault != PackageFault::None) {
      EXPECT_FALSE(reader.StadiumEntry);
      continue;
    }
    EXPECT_EQ(check.dataEntries, written.data->size());
    ASSERT_TRUE(reader.StadiumEntry);
    expectSameMetadata(*reader.StadiumEntry, written);
    EXPECT_TRUE(reader.StadiumEntry->data->empty());  // read and dropped
  }
  CPkgReader reader;
  EXPECT_EQ(reader.loadWhole(dir / "missing.sti").fault, PackageFault::Unreadable);
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

using test::CountingDecoder;

// A reader that leaves the pictures in the file keeps only where they lie and in which version of
// the file; the bytes read from there are those the package holds: in both reads, on both sides
// of the read window, and when the format and size are known beforehand (then nothing of the
// pictures is read, and the record's other chunks are read in small spans). A compressed
// package's pictures stay in the record.
TEST(PackageReader, PicturesLeftInTheFileReadBackAsThePackageHoldsThem) {
  TempDir dir;
  const CStadiumEntry sample = test::sampleRecord();  // a 4x3 bitmap and a 16x9 PNG
  const PicturesInfo sampleInfo{{PictureFormat::Bmp, 4, 3}, {PictureFormat::Png, 16, 9}};
  auto wide = [](size_t small, size_t big) {  // texts and pictures across the read window
    CStadiumEntry r = test::sampleRecord();
    r.Name = std::string(30000, 'N');
    r.Location = std::string(30000, 'L');
    r.Copyright = std::string(6000, 'C');
    auto a = std::make_shared<StadiumPicture>();
    a->bytes = test::patternBytes(small, 3);
    auto b = std::make_shared<StadiumPicture>();
    b->bytes = test::patternBytes(big, 5);
    r.Picture = a;
    r.PictureBig = b;
    return r;
  };
  struct Case {
    const char* name;
    CStadiumEntry record;
    bool decode;                        // with a decoder (the pictures must decode)
    std::optional<PicturesInfo> known;  // given as accepted before, with these
    int asked;                          // pictures the decoder is asked about (plain form)
  };
  const Case cases[] = {
      {"decoded", sample, true, std::nullopt, 2},
      {"both known", sample, true, sampleInfo, 0},
      {"the small one known", sample, true, PicturesInfo{sampleInfo.small, {}}, 1},
      {"no decoder, 1000 / 60000 bytes", wide(1000, 60000), false, std::nullopt, 0},
      {"no decoder, 60000 / 70000 bytes", wide(60000, 70000), false, std::nullopt, 0},
      {"no decoder, 65535 / 65536 bytes", wide(65535, 65536), false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    for (const bool compressed : {false, true}) {
      for (const bool whole : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ", plain") +
                     (whole ? ", whole read" : ", record read"));
        const auto path = dir / "left.sti";
        ASSERT_TRUE(savePackage(path, c.record, compressed));
        CountingDecoder decoder;
        CPkgReader reader(c.decode ? &decoder : nullptr);
        reader.writeBackPlain = false;
        reader.picturesInFile = true;
        reader.picturesChecked = c.known.has_value();
        reader.knownPictures = c.known;
        ASSERT_TRUE(whole ? reader.loadWhole(path).ok() : reader.Load(path, PackageRead::Metadata));
        const CStadiumEntry& read = *reader.StadiumEntry;
        expectSameMetadata(read, c.record);
        // A whole read checks the pictures afresh, whatever the reader was told of them.
        if (!compressed) {
          EXPECT_EQ(decoder.asked(), whole && c.decode ? 2 : c.asked);
        }
        const std::pair<PictureRef, PictureRef> pictures[] = {
            {read.Picture, c.record.Picture}, {read.PictureBig, c.record.PictureBig}};
        for (const auto& [got, written] : pictures) {
          ASSERT_TRUE(got);
          EXPECT_EQ(got->inFile.has_value(), !compressed);
          if (got->inFile) {
            EXPECT_TRUE(got->bytes.empty());
            EXPECT_EQ(got->inFile->file, path);
          }
          EXPECT_EQ(got->byteCount(), written->bytes.size());
          EXPECT_EQ(pictureBytes(got), written->bytes);
        }
        if (c.decode) {
          EXPECT_EQ(read.Picture->info, sampleInfo.small);
          EXPECT_EQ(read.PictureBig->info, sampleInfo.big);
        }
      }
    }
  }
}

// A picture is read from the version of the file the record was read from, or not at all: a file
// removed, replaced, cut short or grown since gives no bytes (the windows then draw no picture, as
// for a package without one), never another file's; and a package written from such a record
// leaves the picture out rather than write an empty one. A range that the file does not hold
// gives nothing either.
TEST(PackageReader, APictureWhoseFileChangedSinceTheReadGivesNoBytes) {
  TempDir dir;
  const CStadiumEntry written = test::sampleRecord();
  CStadiumEntry other = test::sampleRecord();
  other.Name = "Another";
  std::swap(other.Picture, other.PictureBig);
  struct Case {
    const char* name;
    std::function<void(const fs::Path&)> change;
  };
  const Case cases[] = {
      {"removed", [](const fs::Path& p) { ASSERT_TRUE(fs::removeFile(p)); }},
      {"replaced by another package",
       [&](const fs::Path& p) { ASSERT_TRUE(savePackage(p, other, false)); }},
      {"cut short",
       [](const fs::Path& p) {
         auto f = fs::File::open(p, fs::File::Mode::ReadWrite);
         ASSERT_TRUE(f && f->truncate(*f->size() - 1) && f->close());
       }},
      {"grown",
       [](const fs::Path& p) {
         auto f = fs::File::open(p, fs::File::Mode::ReadWrite);
         ASSERT_TRUE(f && f->writeAt(*f->size(), Bytes{1, 2, 3}) && f->close());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "changed.sti";
    ASSERT_TRUE(savePackage(path, written, false));
    StbPictureDecoder decoder;
    CPkgReader reader(&decoder);
    reader.picturesInFile = true;
    ASSERT_TRUE(reader.Load(path, PackageRead::Metadata));
    const StadiumEntryRef read = reader.StadiumEntry;
    ASSERT_EQ(pictureBytes(read->PictureBig), written.PictureBig->bytes);
    c.change(path);
    EXPECT_TRUE(pictureBytes(read->Picture).empty());
    EXPECT_TRUE(pictureBytes(read->PictureBig).empty());
    EXPECT_EQ(read->PictureBig->byteCount(), written.PictureBig->bytes.size());  // still known

    const auto copy = dir / "copy.sti";
    ASSERT_TRUE(savePackage(copy, *read, false));
    CPkgReader again(&decoder);
    ASSERT_TRUE(again.Load(copy, PackageRead::Metadata));
    EXPECT_FALSE(again.StadiumEntry->Picture);
    EXPECT_FALSE(again.StadiumEntry->PictureBig);
    EXPECT_EQ(again.StadiumEntry->Name, written.Name);
  }

  const auto path = dir / "ranges.sti";
  ASSERT_TRUE(savePackage(path, written, false));
  const uint64_t size = fs::fileStamp(path)->size;
  for (const auto& [offset, length] : std::vector<std::pair<uint64_t, uint64_t>>{
           {size - 4, 16}, {size + 1, 0}, {UINT64_MAX, 2}, {0, UINT64_MAX}}) {
    SCOPED_TRACE(std::to_string(offset) + " + " + std::to_string(length));
    auto forged = std::make_shared<StadiumPicture>();
    forged->inFile = PictureInFile{path, offset, length, *fs::fileStamp(path)};
    EXPECT_TRUE(pictureBytes(forged).empty());
  }
  EXPECT_TRUE(pictureBytes(nullptr).empty());
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// The same picture, in the same place of the same version of the file, as the decoder found it.
void expectSamePictureInFile(const PictureRef& got, const PictureRef& expected) {
  ASSERT_EQ(bool(got), bool(expected));
  if (!got) return;
  EXPECT_EQ(got->info, expected->info);
  EXPECT_EQ(got->bytes, expected->bytes);
  ASSERT_EQ(got->inFile.has_value(), expected->inFile.has_value());
  if (!got->inFile) return;
  EXPECT_EQ(got->inFile->file, expected->inFile->file);
  EXPECT_EQ(got->inFile->offset, expected->inFile->offset);
  EXPECT_EQ(got->inFile->size, expected->inFile->size);
  EXPECT_EQ(got->inFile->stamp, expected->inFile->stamp);
}

// A record read given the layout a whole read of the same file found (as every later start of the
// scan reads a package) takes the headers of the pictures and the data area from it instead of
// reading them: the record is the one the whole read gives, field for field, and a package whose
// data area lies past the first page is read in two reads (its first chunks, its script).
TEST(PackageReader, ARecordReadGivenTheLayoutIsTheWholeReadsRecord) {
  TempDir dir;
  auto withSizes = [](size_t small, size_t big, size_t data, size_t text) {
    CStadiumEntry r = test::sampleRecord();
    r.Name = std::string(text, 'N');
    auto a = std::make_shared<StadiumPicture>();
    a->bytes = test::patternBytes(small, 3);
    auto b = std::make_shared<StadiumPicture>();
    b->bytes = test::patternBytes(big, 5);
    r.Picture = small ? a : nullptr;
    r.PictureBig = big ? b : nullptr;
    r.data->push_back(std::make_shared<CBinaryData>(test::patternBytes(data, 9)));
    return r;
  };
  // Chunks in another order than the writer's: the data area first and a second one after the
  // record, two small pictures (the later one counts), the script before the record.
  auto reordered = [] {
    ChunkWriter w;
    w.beginChunk("STIX");
    w.beginChunk("DATA");
    w.beginChunk("DAEN");
    w.raw(test::patternBytes(70000, 1));
    w.endChunk();
    w.endChunk();
    w.beginChunk("PICT");
    for (const uint8_t seed : {2, 3, 4}) {
      w.beginChunk(seed == 4 ? "PI80" : "PI40");
      w.raw(test::patternBytes(3000u * seed, seed));
      w.endChunk();
    }
    w.endChunk();
    w.beginChunk("SCRP");
    w.beginChunk("SCFL");
    w.string("data\\sceneassets\\stadium.big");
    w.string("stad_1.rx2");
    w.int32(0);
    w.int32(2);
    w.endChunk();
    w.endChunk();
    w.beginChunk("STNF");
    for (const char* text : {"Reordered", "Here", "(c)", "alpicd"}) w.string(text);
    w.int32(77);
    w.int32(7);
    w.endChunk();
    w.beginChunk("DATA");
    w.endChunk();
    w.endChunk();
    return w.take();
  };
  struct Case {
    const char* name;
    Bytes file;
    bool decode;       // with a decoder, whose findings the record read is given as known
    int readsWith;     // reads the record read makes with the layout; 0: not counted
    int readsWithout;  // and without it
  };
  const Case cases[] = {
      {"sample, pictures decoded", *writePackage(test::sampleRecord(), false), true, 0, 0},
      {"pictures and data area past the first page",
       *writePackage(withSizes(3000, 60000, 100000, 20), false), false, 2, 3},
      {"no pictures", *writePackage(withSizes(0, 0, 100000, 20), false), false, 2, 2},
      {"texts and pictures across the read window",
       *writePackage(withSizes(65535, 65536, 10, 30000), false), false, 0, 0},
      {"chunks in another order", reordered(), false, 0, 0},
  };
  StbPictureDecoder decoder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "layout.sti";
    ASSERT_TRUE(fs::writeFileAtomic(path, c.file));
    CPkgReader whole(c.decode ? &decoder : nullptr);
    whole.picturesInFile = true;
    ASSERT_TRUE(whole.loadWhole(path).ok());
    const CStadiumEntry& expected = *whole.StadiumEntry;
    EXPECT_TRUE(whole.layout.data.known());
    EXPECT_EQ(whole.layout.smallPicture.known(), bool(expected.Picture));
    EXPECT_EQ(whole.layout.bigPicture.known(), bool(expected.PictureBig));

    auto recordRead = [&](bool withLayout, int& reads) {
      CPkgReader reader(c.decode ? &decoder : nullptr);
      reader.picturesInFile = true;
      reader.picturesChecked = c.decode;
      if (c.decode) {
        reader.knownPictures = PicturesInfo{expected.Picture->info, expected.PictureBig->info};
      }
      if (withLayout) reader.knownLayout = whole.layout;
      reads = 0;
      fs::setFaultHook([&reads](fs::FileOp op, const fs::Path&) {
        reads += op == fs::FileOp::Read;
        return false;
      });
      const bool loaded = reader.Load(path, PackageRead::Metadata);
      fs::setFaultHook(nullptr);
      EXPECT_TRUE(loaded);
      EXPECT_EQ(reader.layout, whole.layout);  // what the list would keep again
      return reader.StadiumEntry;
    };
    int readsWithout = 0, readsWith = 0;
    const StadiumEntryRef unaided = recordRead(false, readsWithout);
    const StadiumEntryRef fast = recordRead(true, readsWith);
    ASSERT_TRUE(unaided && fast);
    for (const StadiumEntryRef& got : {unaided, fast}) {
      EXPECT_EQ(got->Name, expected.Name);
      EXPECT_EQ(got->Location, expected.Location);
      EXPECT_EQ(got->Copyright, expected.Copyright);
      EXPECT_EQ(got->Replaces, expected.Replaces);
      EXPECT_EQ(got->UniqueD1, expected.UniqueD1);
      EXPECT_EQ(got->UniqueD2, expected.UniqueD2);
      EXPECT_EQ(got->ReqVersion, expected.ReqVersion);
      EXPECT_EQ(got->HasExtended, expected.HasExtended);
      EXPECT_EQ(got->Capacity, expected.Capacity);
      EXPECT_EQ(got->yearbuilt, expected.yearbuilt);
      EXPECT_EQ(got->HomeTeamId, expected.HomeTeamId);
      ASSERT_EQ(got->Script.size(), expected.Script.size());
      for (size_t i = 0; i < got->Script.size(); ++i)
        EXPECT_TRUE(got->Script[i]->sameFields(*expected.Script[i])) << "script entry " << i;
      expectSamePictureInFile(got->Picture, expected.Picture);
      expectSamePictureInFile(got->PictureBig, expected.PictureBig);
    }
    EXPECT_LE(readsWith, readsWithout);
    if (c.readsWith) {
      EXPECT_EQ(readsWith, c.readsWith);
      EXPECT_EQ(readsWithout, c.readsWithout);
    }
  }
  // A compressed package's places are those of the image inside it, not of the file: none.
  const auto compressed = dir / "compressed.sti";
  ASSERT_TRUE(savePackage(compressed, test::sampleRecord(), true));
  for (const bool whole : {false, true}) {
    CPkgReader reader;
    reader.writeBackPlain = false;
    ASSERT_TRUE(whole ? reader.loadWhole(compressed).ok()
                      : reader.Load(compressed, PackageRead::Metadata));
    EXPECT_EQ(reader.layout, PackageLayout{}) << (whole ? "whole read" : "record read");
  }
}

}  // namespace
}  // namespace tw
