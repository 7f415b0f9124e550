// Damaged packages and backups: a package is taken into the library, listed, or installed only
// when its whole container reads (data area included) and it names a stadium; the library keeps
// exactly one base package; a backup that exists but cannot be read stops install and uninstall
// with nothing changed. One table of damages, applied to a package and to a backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "core/library/checked_packages.h"
#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/settings.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/fault_seam.h"
#include "sandbox/sandbox_game.h"
#include "support/counting_decoder.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

// Offset of the first chunk tag in a plain package image, or npos.
size_t findTag(const Bytes& bytes, const char* tag) {
  const auto it = std::search(bytes.begin(), bytes.end(), tag, tag + 4);
  return it == bytes.end() ? std::string::npos : static_cast<size_t>(it - bytes.begin());
}

uint32_t lengthAt(const Bytes& b, size_t tagOffset) {
  return loadU32le(b.data() + tagOffset + 4);
}

void setLengthAt(Bytes& b, size_t tagOffset, uint32_t length) {
  for (int i = 0; i < 4; ++i) b[tagOffset + 4 + size_t(i)] = uint8_t(length >> (8 * i));
}

struct Damage {
  const char* name;
  // Changes the image; false when the image has nothing this damage applies to.
  std::function<bool(Bytes&)> apply;
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> list = {
      {"cut by one byte",
       [](Bytes& b) {
         b.pop_back();
         return true;
       }},
      // A bit of the first data entry's length: it now runs past the data area.
      {"one flipped byte",
       [](Bytes& b) {
         size_t daen = findTag(b, "DAEN");
         if (daen == std::string::npos) return false;
         b[daen + 6] ^= 0x01;
         return true;
       }},
      {"garbage",
       [](Bytes& b) {
         b = pattern(b.size(), 99);
         return true;
       }},
      // The last data entry claims one byte more than its data area holds.
      {"damaged data entry",
       [](Bytes& b) {
         size_t data = findTag(b, "DATA");
         if (data == std::string::npos) return false;
         size_t last = std::string::npos;
         for (size_t at = data + 8; at + 8 <= data + 8 + lengthAt(b, data);
              at += 8 + lengthAt(b, at))
           last = at;
         if (last == std::string::npos) return false;
         setLengthAt(b, last, lengthAt(b, last) + 1);
         return true;
       }},
      // The record chunk's tag no longer reads "STNF": the file names no stadium.
      {"unreadable record chunk",
       [](Bytes& b) {
         size_t stnf = findTag(b, "STNF");
         if (stnf == std::string::npos) return false;
         b[stnf + 3] = 'X';
         return true;
       }},
  };
  return list;
}

StadiumEntryRef stadium(const std::string& name, int32_t d1, int32_t d2, uint8_t seed) {
  return makePackage(name, d1, d2,
                     {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(3000, seed)},
                      {"", "data\\loose\\net.fsh", pattern(500, uint8_t(seed + 1))}});
}

StadiumEntryRef basePackage(const GameFixture& g) {
  auto base = makePackage(
      kBaseName, 0, 7,
      {{"data\\sceneassets\\stadium.big", "stad_1.rx2", g.content().archives[0].entries[0].data},
       {"", "data\\loose\\net.fsh", g.content().loose.at("data/loose/net.fsh")}});
  return base;
}

std::set<std::string> libraryFiles(const GameFixture& g) {
  std::set<std::string> out;
  for (const auto& item : std::filesystem::directory_iterator(g.appDir / "packages"))
    out.insert(item.path().filename().string());
  return out;
}

// A game with the base package installed and one stadium in the library.
struct Library {
  GameFixture g;
  TempDir downloads;
  Library() {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *basePackage(g));
    savePackageOrFail(g.appDir / "packages" / "alpha.sti", *stadium("Alpha", 100, 1, 20));
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    g.host.messages.clear();
  }
  std::filesystem::path damaged(const Damage& d, const std::string& file, StadiumEntryRef record) {
    const auto path = downloads.path() / file;
    savePackageOrFail(path, *record);
    Bytes bytes = *fs::readFile(path);
    if (!d.apply(bytes)) return {};
    EXPECT_TRUE(fs::writeFileAtomic(path, bytes));
    return path;
  }
};

TEST(DamagedPackage, AddRefusesItAndTheLibraryStaysAsItWas) {
  for (const auto& d : damages()) {
    SCOPED_TRACE(d.name);
    Library lib;
    auto source = lib.damaged(d, "new.sti", stadium("Bravo", 200, 2, 40));
    ASSERT_FALSE(source.empty());
    const auto before = libraryFiles(lib.g);
    EXPECT_EQ(addPackageToLibrary(*lib.g.app, source).result, AddResult::NotValid);
    EXPECT_EQ(lib.g.host.texts(), (std::vector<std::string>{"ERR_NOTVALIDPKG"}));
    EXPECT_EQ(libraryFiles(lib.g), before);
  }
}

TEST(DamagedPackage, TheScanLeavesItOutAndSaysWhy) {
  for (const auto& d : damages()) {
    SCOPED_TRACE(d.name);
    Library lib;
    auto source = lib.damaged(d, "bravo.sti", stadium("Bravo", 200, 2, 40));
    ASSERT_FALSE(source.empty());
    std::filesystem::copy_file(source, lib.g.appDir / "packages" / "bravo.sti");
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    ASSERT_EQ(lib.g.app->library.Stadiums.size(), 2u);
    for (const auto& e : lib.g.app->library.Stadiums) EXPECT_NE(e->Name, "Bravo");
    EXPECT_EQ(lib.g.app->library.CurrentStadium->UniqueD1, 0);
    ASSERT_EQ(lib.g.app->library.skippedPackages.size(), 1u);
    EXPECT_EQ(lib.g.app->library.skippedPackages[0].file.filename(), "bravo.sti");
    EXPECT_FALSE(lib.g.app->library.skippedPackages[0].reason.empty());
    EXPECT_TRUE(lib.g.host.messages.empty());  // the command line shows them; the window does not
  }
}

TEST(DamagedPackage, InstallChecksTheWholePackageBeforeItPutsAnythingBack) {
  for (const auto& d : damages()) {
    SCOPED_TRACE(d.name);
    Library lib;
    StadiumEntryRef alpha;
    for (const auto& e : lib.g.app->library.Stadiums)
      if (e->Name == "Alpha") alpha = e;
    ASSERT_TRUE(alpha);
    // Installed once, so the next installation would first put the game's own content back.
    ASSERT_EQ(InstallStadium(*lib.g.app, *alpha), InstallResult::Done);
    savePackageOrFail(lib.g.appDir / "packages" / "bravo.sti", *stadium("Bravo", 200, 2, 40));
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    StadiumEntryRef bravo;
    for (const auto& e : lib.g.app->library.Stadiums)
      if (e->Name == "Bravo") bravo = e;
    ASSERT_TRUE(bravo);
    // The library file is damaged after the scan read it.
    Bytes bytes = *fs::readFile(bravo->Filename);
    ASSERT_TRUE(d.apply(bytes));
    ASSERT_TRUE(fs::writeFileAtomic(bravo->Filename, bytes));

    const auto game = lib.g.snapshot();
    const Bytes backup = *fs::readFile(lib.g.app->paths.BackupPath);
    lib.g.host.messages.clear();
    EXPECT_NE(InstallStadium(*lib.g.app, *bravo), InstallResult::Done);
    EXPECT_TRUE(lib.g.snapshot() == game);
    EXPECT_EQ(*fs::readFile(lib.g.app->paths.BackupPath), backup);
    EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, 100);
    EXPECT_EQ(lib.g.host.texts(),
              (std::vector<std::string>{"ERR_READFILE: " + bravo->Filename.string()}));
  }
}

// The scan remembers which files read whole (by size, times and file identity) and takes them on
// their record at the next start; a file replaced since is read whole again.
TEST(DamagedPackage, AFileReplacedAfterItReadWholeIsReadWholeAgain) {
  for (const auto& d : damages()) {
    SCOPED_TRACE(d.name);
    Library lib;
    const auto bravoFile = lib.g.appDir / "packages" / "bravo.sti";
    savePackageOrFail(bravoFile, *stadium("Bravo", 200, 2, 40));
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    ASSERT_EQ(lib.g.app->library.Stadiums.size(), 3u);
    ASSERT_TRUE(fs::fileStamp(bravoFile));
    ASSERT_TRUE(CheckedPackages::load(checkedPackagesFile(lib.g.appDir))
                    .has("bravo.sti", *fs::fileStamp(bravoFile)));

    Bytes bytes = *fs::readFile(bravoFile);
    ASSERT_TRUE(d.apply(bytes));
    ASSERT_TRUE(fs::writeFileAtomic(bravoFile, bytes));
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_EQ(lib.g.app->library.Stadiums.size(), 2u);
    ASSERT_EQ(lib.g.app->library.skippedPackages.size(), 1u);
    EXPECT_EQ(lib.g.app->library.skippedPackages[0].file.filename(), "bravo.sti");
  }
}

// What the list trusts is still read whole before an installation changes anything: a data area
// damaged behind the list's back (here the list is made to vouch for the damaged file) lists the
// package, and the installation refuses it with the game untouched.
TEST(DamagedPackage, APackageTheListVouchesForIsStillCheckedBeforeAnInstallation) {
  Library lib;
  const auto bravoFile = lib.g.appDir / "packages" / "bravo.sti";
  savePackageOrFail(bravoFile, *stadium("Bravo", 200, 2, 40));
  Bytes bytes = *fs::readFile(bravoFile);
  ASSERT_TRUE(damages()[3].apply(bytes));  // a data entry that overruns its data area
  ASSERT_TRUE(fs::writeFileAtomic(bravoFile, bytes));
  auto list = CheckedPackages::load(checkedPackagesFile(lib.g.appDir));
  list.set("bravo.sti", *fs::fileStamp(bravoFile));
  ASSERT_TRUE(list.save(checkedPackagesFile(lib.g.appDir)));

  lib.g.newApp();
  ScanLibrary(*lib.g.app);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  StadiumEntryRef bravo = lib.g.app->library.find(200, 2);
  ASSERT_TRUE(bravo);  // taken on its record
  const auto game = lib.g.snapshot();
  lib.g.host.messages.clear();
  EXPECT_EQ(InstallStadium(*lib.g.app, *bravo), InstallResult::DataUnreadable);
  EXPECT_TRUE(lib.g.snapshot() == game);
  EXPECT_EQ(lib.g.host.texts(),
            (std::vector<std::string>{"ERR_READFILE: " + bravo->Filename.string()}));
}

StadiumEntryRef withPictures(StadiumEntryRef record, Bytes small, Bytes big) {
  record->Picture = std::make_shared<StadiumPicture>(StadiumPicture{std::move(small), {}, {}});
  record->PictureBig = std::make_shared<StadiumPicture>(StadiumPicture{std::move(big), {}, {}});
  return record;
}

// A PNG whose last chunk's checksum is wrong: read without a decoder it is just bytes.
Bytes damagedPng() {
  Bytes png = makePngPicture(16, 9, 3);
  png[png.size() - 1] ^= 0xFF;
  return png;
}

// The list vouches for a file's pictures only when a decoder accepted them in that very version
// of the file. A file that read whole without a decoder (a scan of the recovery, or a list of
// the version before pictures were recorded) has its pictures decoded whole at the next scan
// with a decoder, and a picture the decoder refuses leaves the package out.
TEST(DamagedPackage, APictureNoDecoderAcceptedIsDecodedWholeAndLeftOutWhenItFails) {
  const std::string starts[] = {"no list", "a scan without a decoder", "a list of version 1"};
  for (const std::string& start : starts) {
    SCOPED_TRACE(start);
    Library lib;
    const auto bravoFile = lib.g.appDir / "packages" / "bravo.sti";
    savePackageOrFail(bravoFile, *withPictures(stadium("Bravo", 200, 2, 40),
                                               makeBmpPicture(4, 3, 1), damagedPng()));
    const auto listFile = checkedPackagesFile(lib.g.appDir);
    std::filesystem::remove(listFile);
    if (start == "a scan without a decoder") {
      lib.g.newApp();
      ScanLibrary(*lib.g.app);
      ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
      ASSERT_TRUE(lib.g.app->library.find(200, 2));
      EXPECT_EQ(CheckedPackages::load(listFile).find("bravo.sti", *fs::fileStamp(bravoFile)),
                CheckedPackages::Known::ReadWhole);
    } else if (start == "a list of version 1") {
      const fs::FileStamp st = *fs::fileStamp(bravoFile);
      const std::string text = "turfwright checked packages 1\n" + std::to_string(st.size) + " " +
                               std::to_string(st.modified) + " " + std::to_string(st.changed) +
                               " " + std::to_string(st.volume) + " " + std::to_string(st.index) +
                               " bravo.sti\n";
      ASSERT_TRUE(fs::writeFileAtomic(listFile, Bytes(text.begin(), text.end())));
      ASSERT_TRUE(CheckedPackages::load(listFile).has("bravo.sti", st));
    }
    lib.g.newApp();
    CountingDecoder decoder;
    ScanLibrary(*lib.g.app, &decoder);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_FALSE(lib.g.app->library.find(200, 2));
    ASSERT_EQ(lib.g.app->library.skippedPackages.size(), 1u);
    EXPECT_EQ(lib.g.app->library.skippedPackages[0].file.filename(), "bravo.sti");
    EXPECT_EQ(decoder.headers, 0);
    EXPECT_NE(CheckedPackages::load(listFile).find("bravo.sti", *fs::fileStamp(bravoFile)),
              CheckedPackages::Known::ReadWholeWithPictures);
  }
}

// Once a decoder accepted a file's pictures, later scans take their format and size from the
// list, with the same answer, and read nothing of them (a list of the version before, without
// them, has them read from their headers once and is written anew); a scan without a decoder
// does not take that back, and a new version of the file has them decoded whole again. The
// records leave the pictures in the file, and what is read from there is what the package holds
// until the file changes.
TEST(DamagedPackage, PicturesAcceptedOnceAreReadFromTheirHeadersUntilTheFileChanges) {
  Library lib;  // alpha read whole by a scan without a decoder
  const auto bravoFile = lib.g.appDir / "packages" / "bravo.sti";
  const auto bravo = withPictures(stadium("Bravo", 200, 2, 40), makeBmpPicture(40, 30, 2),
                                  makePngPicture(80, 60, 5));
  savePackageOrFail(bravoFile, *bravo);
  const auto listFile = checkedPackagesFile(lib.g.appDir);
  struct Start {
    const char* what;
    std::function<void()> before;
    int decodes, headers;
    bool listWritten;  // a scan that learnt nothing new leaves the list as it is
  };
  // The list as a program of an older version wrote it: the same lines without the pictures'
  // format and size, and without the places of the chunks.
  auto writeVersion2 = [&] {
    const Bytes current = *fs::readFile(listFile);
    std::string text(current.begin(), current.end());
    ASSERT_TRUE(text.starts_with("turfwright checked packages 4\n"));
    std::string v2 = "turfwright checked packages 2\n";
    size_t at = text.find('\n') + 1;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      size_t field = 0;  // drop the twelve numbers after the sixth
      for (int i = 0; i < 6; ++i) field = line.find(' ', field) + 1;
      size_t after = field;
      for (int i = 0; i < 12; ++i) after = line.find(' ', after) + 1;
      v2 += line.substr(0, field) + line.substr(after) + "\n";
      at = end + 1;
    }
    ASSERT_TRUE(fs::writeFileAtomic(listFile, Bytes(v2.begin(), v2.end())));
  };
  const Start starts[] = {
      {"first scan with a decoder", [] {}, 2, 0, true},
      {"later scan", [] {}, 0, 0, false},
      {"later scan after one without a decoder",
       [&] {
         lib.g.newApp();
         ScanLibrary(*lib.g.app);
         ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent),
                   BaseStep::Ready);
       },
       0, 0, false},
      {"a list of version 2", writeVersion2, 0, 2, true},
      {"later scan after the list was written anew", [] {}, 0, 0, false},
      {"the file written again", [&] { savePackageOrFail(bravoFile, *bravo); }, 2, 0, true},
      {"later scan of the new version", [] {}, 0, 0, false},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.what);
    start.before();
    const auto listBefore = fs::fileStamp(listFile);
    ASSERT_TRUE(listBefore);
    lib.g.newApp();
    CountingDecoder decoder;
    ScanLibrary(*lib.g.app, &decoder);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_EQ(decoder.decodes, start.decodes);
    EXPECT_EQ(decoder.headers, start.headers);
    EXPECT_EQ(fs::fileStamp(listFile) != listBefore, start.listWritten);
    const StadiumEntryRef read = lib.g.app->library.find(200, 2);
    ASSERT_TRUE(read && read->Picture && read->PictureBig);
    EXPECT_EQ(read->Picture->info.format, PictureFormat::Bmp);
    EXPECT_EQ(read->Picture->info.width, 40);
    EXPECT_EQ(read->Picture->info.height, 30);
    EXPECT_EQ(read->PictureBig->info.format, PictureFormat::Png);
    EXPECT_EQ(read->PictureBig->info.width, 80);
    EXPECT_EQ(read->PictureBig->info.height, 60);
    ASSERT_TRUE(read->Picture->inFile && read->PictureBig->inFile);
    EXPECT_EQ(pictureBytes(read->Picture), bravo->Picture->bytes);
    EXPECT_EQ(pictureBytes(read->PictureBig), bravo->PictureBig->bytes);
  }
  const StadiumEntryRef read = lib.g.app->library.find(200, 2);
  savePackageOrFail(bravoFile, *withPictures(stadium("Bravo", 200, 2, 40), makeBmpPicture(8, 6, 9),
                                             makePngPicture(80, 60, 7)));
  EXPECT_TRUE(pictureBytes(read->Picture).empty());
  EXPECT_TRUE(pictureBytes(read->PictureBig).empty());
}

// A compressed package is rewritten in the plain form when the scan reads it. One whose rewrite
// failed (a folder that could not be written) is listed from its compressed form all the same,
// and the next scan, which takes it on the list's word, tries the rewrite again.
TEST(DamagedPackage, ACompressedPackageWhoseRewriteFailedIsRewrittenByTheNextScan) {
  Library lib;
  const auto gammaFile = lib.g.appDir / "packages" / "gamma.sti";
  ASSERT_TRUE(savePackage(gammaFile,
                          *withPictures(stadium("Gamma", 300, 3, 60), makeBmpPicture(4, 3, 1),
                                        makePngPicture(16, 9, 2)),
                          /*compressed=*/true));
  auto isCompressed = [&] { return fs::readFile(gammaFile)->at(3) == 'C'; };
  ASSERT_TRUE(isCompressed());
  fs::setFaultHook([](fs::FileOp op, const fs::Path& path) {
    return op == fs::FileOp::Rename && path.filename() == "gamma.sti";
  });
  lib.g.newApp();
  StbPictureDecoder decoder;
  ScanLibrary(*lib.g.app, &decoder);
  fs::setFaultHook(nullptr);
  ASSERT_TRUE(lib.g.app->library.find(300, 3));
  EXPECT_TRUE(isCompressed());
  ASSERT_EQ(CheckedPackages::load(checkedPackagesFile(lib.g.appDir))
                .find("gamma.sti", *fs::fileStamp(gammaFile)),
            CheckedPackages::Known::ReadWholeWithPictures);

  lib.g.newApp();
  ScanLibrary(*lib.g.app, &decoder);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  const StadiumEntryRef gamma = lib.g.app->library.find(300, 3);
  ASSERT_TRUE(gamma);
  EXPECT_FALSE(isCompressed());
  ASSERT_TRUE(gamma->PictureBig);
  EXPECT_EQ(pictureBytes(gamma->PictureBig), makePngPicture(16, 9, 2));

  // The plain file is remembered by the scan after, which then reads its record alone.
  lib.g.newApp();
  ScanLibrary(*lib.g.app, &decoder);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(CheckedPackages::load(checkedPackagesFile(lib.g.appDir))
                .find("gamma.sti", *fs::fileStamp(gammaFile)),
            CheckedPackages::Known::ReadWholeWithPictures);
  ASSERT_TRUE(lib.g.app->library.find(300, 3));
  EXPECT_EQ(pictureBytes(lib.g.app->library.find(300, 3)->PictureBig), makePngPicture(16, 9, 2));
}

// The list is outside input too: anything but a whole list of ours trusts nothing, and a program
// that only looks writes none.
TEST(CheckedPackagesList, ADamagedListTrustsNothing) {
  TempDir dir;
  const auto file = checkedPackagesFile(dir.path());
  const fs::FileStamp stamp{10, 20, 30, 40, 50};
  const PicturesInfo pictures{{PictureFormat::Bmp, 40, 30}, {PictureFormat::Jpeg, 160, 120}};
  CheckedPackages list;
  list.set("a b.sti", stamp);
  list.set("c.sti", stamp, /*picturesDecoded=*/true, pictures);
  list.set("d.sti", stamp, /*picturesDecoded=*/false, pictures);  // not decoded: nothing to say
  list.set("bad\nname.sti", stamp);  // a name the list cannot hold on one line is not kept
  ASSERT_TRUE(list.save(file));
  const std::string good =
      "turfwright checked packages 4\n10 20 30 40 50 0 0 0 0 0 0 0 0 0 0 0 0 0 a b.sti\n"
      "10 20 30 40 50 1 1 40 30 3 160 120 0 0 0 0 0 0 c.sti\n"
      "10 20 30 40 50 0 0 0 0 0 0 0 0 0 0 0 0 0 d.sti\n";
  EXPECT_EQ(*fs::readFile(file), Bytes(good.begin(), good.end()));
  EXPECT_EQ(CheckedPackages::load(file).find("a b.sti", stamp), CheckedPackages::Known::ReadWhole);
  EXPECT_EQ(CheckedPackages::load(file).find("c.sti", stamp),
            CheckedPackages::Known::ReadWholeWithPictures);
  EXPECT_EQ(CheckedPackages::load(file).picturesInfo("c.sti", stamp), pictures);
  EXPECT_EQ(CheckedPackages::load(file).picturesInfo("a b.sti", stamp), std::nullopt);
  EXPECT_EQ(CheckedPackages::load(file).picturesInfo("c.sti", {10, 20, 30, 40, 51}), std::nullopt);
  EXPECT_FALSE(CheckedPackages::load(file).has("a b.sti", {10, 20, 30, 40, 51}));

  // What a scan with a decoder learns of the pictures is kept; a scan without one takes nothing
  // back.
  CheckedPackages learnt = CheckedPackages::load(file);
  learnt.set("c.sti", stamp, /*picturesDecoded=*/false);
  learnt.set("c.sti", stamp, /*picturesDecoded=*/true, pictures);
  EXPECT_FALSE(learnt.changed());
  const PicturesInfo other{{PictureFormat::Png, 4, 3}, {}};
  learnt.set("c.sti", stamp, /*picturesDecoded=*/true, other);
  EXPECT_TRUE(learnt.changed());
  EXPECT_EQ(learnt.picturesInfo("c.sti", stamp), other);

  // A list of version 2: its pictures accepted, their format and size not known.
  const std::string version2 =
      "turfwright checked packages 2\n10 20 30 40 50 0 a b.sti\n10 20 30 40 50 1 c.sti\n";
  ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(version2.begin(), version2.end())));
  EXPECT_EQ(CheckedPackages::load(file).find("a b.sti", stamp), CheckedPackages::Known::ReadWhole);
  EXPECT_EQ(CheckedPackages::load(file).picturesInfo("c.sti", stamp), PicturesInfo{});

  // A list of the version before: its files read whole, none of their pictures taken as decoded.
  const std::string version1 = "turfwright checked packages 1\n10 20 30 40 50 a b.sti\n";
  ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(version1.begin(), version1.end())));
  EXPECT_EQ(CheckedPackages::load(file).find("a b.sti", stamp), CheckedPackages::Known::ReadWhole);

  for (const std::string& damaged : std::vector<std::string>{
           good.substr(0, good.size() - 1),                            // cut short
           "turfwright checked packages 9\n10 20 30 40 50 a b.sti\n",  // another version
           "turfwright checked packages 1\n10 2x 30 40 50 a b.sti\n",  // not a number
           "turfwright checked packages 1\n10 20 30 40 50 \n",         // no name
           "turfwright checked packages 1\n99999999999999999999999 20 30 40 50 a b.sti\n",
           "turfwright checked packages 2\n10 20 30 40 50 a b.sti\n",    // no pictures field
           "turfwright checked packages 2\n10 20 30 40 50 2 a b.sti\n",  // neither 0 nor 1
           "turfwright checked packages 2\n10 20 30 40 50 -1 a b.sti\n",
           "turfwright checked packages 2\n10 20 30 40 50 1 \n",  // no name
           // version 3: each picture's format, width and height
           "turfwright checked packages 3\n10 20 30 40 50 1 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 1 40 30 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 7 40 30 0 0 0 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 1 -4 30 0 0 0 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 1 40 16777217 0 0 0 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 0 40 30 0 0 0 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 0 1 40 30 0 0 0 a b.sti\n",
           "turfwright checked packages 3\n10 20 30 40 50 1 1 40 30 0 0 0 \n",
       }) {
    SCOPED_TRACE(damaged);
    ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(damaged.begin(), damaged.end())));
    EXPECT_FALSE(CheckedPackages::load(file).has("a b.sti", stamp));
  }

  GameFixture g;
  savePackageOrFail(g.appDir / "packages" / "alpha.sti", *stadium("Alpha", 100, 1, 20));
  scanLibraryOnly(*g.app);
  EXPECT_EQ(g.app->library.Stadiums.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(checkedPackagesFile(g.appDir)));
}

// Where each file's pictures and data area lie is kept as a whole read found them, for that
// version of the file only; a place the file cannot hold, or places that overlap, trust nothing.
// The list is written in the order of its names and read in any: a line out of order, or a name
// twice (the last line counts), lands where it belongs. keepOnly forgets exactly the names it is
// not given, in whatever order they come.
TEST(CheckedPackagesList, ReadsLinesInAnyOrderAndForgetsExactlyTheNamesGone) {
  TempDir dir;
  const auto file = checkedPackagesFile(dir.path());
  const std::string header = "turfwright checked packages 4\n";
  auto line = [](int size, const std::string& name) {
    return std::to_string(size) + " 20 30 40 50 0 0 0 0 0 0 0 0 0 0 0 0 0 " + name + "\n";
  };
  const std::string text = header + line(10, "m.sti") + line(11, "b.sti") + line(12, "z.sti") +
                           line(13, "b.sti") + line(14, "a.sti");
  ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(text.begin(), text.end())));
  auto stamp = [](int size) { return fs::FileStamp{uint64_t(size), 20, 30, 40, 50}; };
  CheckedPackages list = CheckedPackages::load(file);
  EXPECT_TRUE(list.has("m.sti", stamp(10)));
  EXPECT_TRUE(list.has("z.sti", stamp(12)));
  EXPECT_TRUE(list.has("b.sti", stamp(13)));
  EXPECT_FALSE(list.has("b.sti", stamp(11)));
  EXPECT_TRUE(list.has("a.sti", stamp(14)));

  list.keepOnly({"z.sti", "gone.sti", "b.sti", "m.sti", "a.sti"});
  EXPECT_FALSE(list.changed());
  list.keepOnly({"z.sti", "a.sti"});
  EXPECT_TRUE(list.changed());
  EXPECT_FALSE(list.has("m.sti", stamp(10)));
  EXPECT_FALSE(list.has("b.sti", stamp(13)));
  ASSERT_TRUE(list.save(file));
  const std::string kept = header + line(14, "a.sti") + line(12, "z.sti");
  EXPECT_EQ(*fs::readFile(file), Bytes(kept.begin(), kept.end()));
}

TEST(CheckedPackagesList, KeepsWhereChunksLieAndTrustsNoPlaceOutsideTheFile) {
  TempDir dir;
  const auto file = checkedPackagesFile(dir.path());
  const fs::FileStamp stamp{200000, 20, 30, 40, 50};
  const PackageLayout layout{{100, 3000}, {3108, 60000}, {63116, 100008}};
  CheckedPackages list;
  list.set("a.sti", stamp, /*picturesDecoded=*/false, {}, layout);
  list.set("b.sti", stamp);
  ASSERT_TRUE(list.save(file));
  const std::string good =
      "turfwright checked packages 4\n"
      "200000 20 30 40 50 0 0 0 0 0 0 0 100 3000 3108 60000 63116 100008 a.sti\n"
      "200000 20 30 40 50 0 0 0 0 0 0 0 0 0 0 0 0 0 b.sti\n";
  EXPECT_EQ(*fs::readFile(file), Bytes(good.begin(), good.end()));
  EXPECT_EQ(CheckedPackages::load(file).layout("a.sti", stamp), layout);
  EXPECT_EQ(CheckedPackages::load(file).layout("b.sti", stamp), std::nullopt);
  EXPECT_EQ(CheckedPackages::load(file).layout("a.sti", {200000, 21, 30, 40, 50}), std::nullopt);

  // A read that found no places leaves those known; one that found them tells the list.
  CheckedPackages learnt = CheckedPackages::load(file);
  learnt.set("a.sti", stamp);
  learnt.set("a.sti", stamp, /*picturesDecoded=*/false, {}, layout);
  EXPECT_FALSE(learnt.changed());
  EXPECT_EQ(learnt.layout("a.sti", stamp), layout);
  learnt.set("b.sti", stamp, /*picturesDecoded=*/false, {}, layout);
  EXPECT_TRUE(learnt.changed());
  EXPECT_EQ(learnt.layout("b.sti", stamp), layout);
  // Pictures accepted later keep the places.
  const PicturesInfo pictures{{PictureFormat::Bmp, 40, 30}, {PictureFormat::Jpeg, 160, 120}};
  learnt.set("a.sti", stamp, /*picturesDecoded=*/true, pictures);
  EXPECT_EQ(learnt.layout("a.sti", stamp), layout);
  EXPECT_EQ(learnt.picturesInfo("a.sti", stamp), pictures);

  // A list of version 3 knows no places: every header of its files is read.
  const std::string version3 =
      "turfwright checked packages 3\n200000 20 30 40 50 1 1 40 30 3 160 120 a.sti\n";
  ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(version3.begin(), version3.end())));
  EXPECT_EQ(CheckedPackages::load(file).find("a.sti", stamp),
            CheckedPackages::Known::ReadWholeWithPictures);
  EXPECT_EQ(CheckedPackages::load(file).layout("a.sti", stamp), std::nullopt);

  const std::string head = "turfwright checked packages 4\n200000 20 30 40 50 0 0 0 0 0 0 0 ";
  const struct {
    const char* places;
    bool trusted;
  } cases[] = {
      {"100 3000 3108 60000 63116 136876 ", true},   // the data area ends with the file
      {"0 0 0 0 199992 0 ", true},                   // an empty chunk at the very end
      {"100 3000 3108 60000 63116 136877 ", false},  // one byte past the end
      {"0 0 0 0 199993 0 ", false},                  // a header past the end
      {"0 0 0 0 18446744073709551615 0 ", false},
      {"0 0 0 0 63116 2147483648 ", false},  // longer than a chunk can be
      {"0 0 0 0 63116 -1 ", false},
      {"0 5 0 0 0 0 ", false},                // a length without a place
      {"4 10 0 0 0 0 ", false},               // inside the root chunk's header
      {"100 3000 3000 60000 0 0 ", false},    // overlapping
      {"100 3000 0 0 90 30 ", false},         // overlapping
      {"100 3000 3108 60000 63116 ", false},  // one number short
      {"100 3000 3108 60000 x 0 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.places);
    const std::string text = head + c.places + "a.sti\n";
    ASSERT_TRUE(fs::writeFileAtomic(file, Bytes(text.begin(), text.end())));
    EXPECT_EQ(CheckedPackages::load(file).has("a.sti", stamp), c.trusted);
  }
}

// A list that does not say where the chunks lie (one of the version before) learns it from the
// next scan, which reads the records alone: the places it keeps are those a whole read finds, and
// the scan after, given them, lists the same records.
TEST(CheckedPackagesList, ARecordReadTellsTheListWhereChunksLie) {
  Library lib;
  const auto folder = lib.g.appDir / "packages";
  const auto listFile = checkedPackagesFile(lib.g.appDir);
  CheckedPackages withoutPlaces;
  std::map<std::string, PackageLayout> expected;
  for (const char* name : {"base.sti", "alpha.sti"}) {
    const auto stamp = fs::fileStamp(folder / name);
    ASSERT_TRUE(stamp);
    withoutPlaces.set(name, *stamp);
    CPkgReader reader;
    ASSERT_TRUE(reader.loadWhole(folder / name).ok());
    ASSERT_TRUE(reader.layout.data.known());
    expected[name] = reader.layout;
  }
  ASSERT_TRUE(withoutPlaces.save(listFile));
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : lib.g.app->library.Stadiums) out.push_back(e->Name);
    return out;
  };
  const std::vector<std::string> listed = names();
  for (int scan = 0; scan < 2; ++scan) {
    SCOPED_TRACE(scan);
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    EXPECT_EQ(names(), listed);
    const CheckedPackages list = CheckedPackages::load(listFile);
    for (const auto& [name, layout] : expected)
      EXPECT_EQ(list.layout(name, *fs::fileStamp(folder / name)), layout) << name;
  }
}

TEST(BasePackage, AddRefusesASecondOne) {
  Library lib;
  auto second = lib.downloads.path() / "other_base.sti";
  savePackageOrFail(second, *makePackage("Another Ground", 0, 9, {}));
  const auto before = libraryFiles(lib.g);
  EXPECT_EQ(addPackageToLibrary(*lib.g.app, second).result, AddResult::Duplicate);
  EXPECT_EQ(lib.g.host.texts(), (std::vector<std::string>{"ERR_ALREADYINSTALLED"}));
  EXPECT_EQ(libraryFiles(lib.g), before);

  // One put into the folder by hand is left out by the scan: the first base package stays the
  // one whose name the uninstall writes back.
  std::filesystem::copy_file(second, lib.g.appDir / "packages" / "zz_base.sti");
  lib.g.newApp();
  ScanLibrary(*lib.g.app);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  ASSERT_TRUE(findBasePackage(*lib.g.app));
  EXPECT_EQ(findBasePackage(*lib.g.app)->Name, kBaseName);
  ASSERT_EQ(lib.g.app->library.skippedPackages.size(), 1u);
  EXPECT_EQ(lib.g.app->library.skippedPackages[0].file.filename(), "zz_base.sti");
}

TEST(BasePackage, AFileWithoutARecordIsNoPackage) {
  // Without its "STNF" chunk the identity would read 0:0, the base package's.
  Library lib;
  auto bytes = *fs::readFile(lib.g.appDir / "packages" / "alpha.sti");
  ASSERT_TRUE(damages().back().apply(bytes));
  ASSERT_TRUE(fs::writeFileAtomic(lib.g.appDir / "packages" / "aaa.sti", bytes));
  lib.g.newApp();
  ScanLibrary(*lib.g.app);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  EXPECT_EQ(lib.g.app->library.Stadiums.size(), 2u);
  EXPECT_EQ(findBasePackage(*lib.g.app)->Name, kBaseName);
}

// A backup that exists but does not read wholly: installation and uninstall stop before they
// change anything, and say which file.
TEST(DamagedBackup, InstallAndUninstallStopWithNothingChanged) {
  for (const auto& d : damages()) {
    if (std::string(d.name) == "unreadable record chunk") continue;  // a backup names no stadium
    for (bool uninstall : {false, true}) {
      SCOPED_TRACE(std::string(d.name) + (uninstall ? ", uninstall" : ", install"));
      Library lib;
      savePackageOrFail(lib.g.appDir / "packages" / "bravo.sti", *stadium("Bravo", 200, 2, 40));
      lib.g.newApp();
      ScanLibrary(*lib.g.app);
      ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
      StadiumEntryRef alpha, bravo;
      for (const auto& e : lib.g.app->library.Stadiums) {
        if (e->Name == "Alpha") alpha = e;
        if (e->Name == "Bravo") bravo = e;
      }
      ASSERT_TRUE(alpha && bravo);
      ASSERT_EQ(InstallStadium(*lib.g.app, *alpha), InstallResult::Done);
      Bytes bytes = *fs::readFile(lib.g.app->paths.BackupPath);
      ASSERT_TRUE(d.apply(bytes));
      ASSERT_TRUE(fs::writeFileAtomic(lib.g.app->paths.BackupPath, bytes));

      const auto game = lib.g.snapshot();
      lib.g.host.messages.clear();
      if (uninstall) {
        EXPECT_NE(Uninstall(*lib.g.app), UninstallResult::Done);
      } else {
        EXPECT_NE(InstallStadium(*lib.g.app, *bravo), InstallResult::Done);
      }
      EXPECT_TRUE(lib.g.snapshot() == game);
      EXPECT_EQ(*fs::readFile(lib.g.app->paths.BackupPath), bytes);
      EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, 100);
      const auto texts = lib.g.host.texts();
      EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
        return t.find(lib.g.app->paths.BackupPath.string()) != std::string::npos;
      })) << "no message names the backup";
    }
  }
}

}  // namespace
}  // namespace tw::test
