// `turfwright add` of several things at once: archives the test writes itself (ZIP, 7z, tar),
// folders and files of other kinds. One result line per package found, the summary, the exit
// status, and that no name inside an archive puts a file anywhere but the library.
#include <gtest/gtest.h>

#include <set>

#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "support/archive_maker.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

// Builds a fresh sandbox game and a downloads folder for each test, runs `add` on things the test
// has put into that folder, and judges the run from outside. Packages come from the real package
// writer, so what goes into an archive is what the program itself would write. Result lines are
// read from standard output, the summary and whole-file messages from standard error, and the
// library folder is listed from disk. Tests that compare the library take its state before the
// run, since the sandbox starts with packages in it.
class CliArchives : public ::testing::Test {
 protected:
  CliArchives() : g(buildSandboxGame(dir / "sandbox", kFifaEdition, sandboxOptions())) {
    std::filesystem::create_directories(downloads);
  }
  // Static because the constructor's initializer list calls it while g is still being built.
  static SandboxOptions sandboxOptions() {
    SandboxOptions options;
    options.localeSource = localeSourceDir();
    return options;
  }
  // A new package (its own identity and name) as the bytes of its file.
  std::vector<uint8_t> package(const std::string& name, int32_t d1) {
    // Works on a copy, so the sandbox's own record keeps its name and identity. UniqueD2 stays
    // that of Arena Alpha, so d1 alone sets these packages apart and must differ from call to
    // call.
    CStadiumEntry copy = *g.packageByName("Arena Alpha")->record;
    copy.UniqueD1 = d1;
    copy.Name = name;
    const auto path = dir / "made.sti";
    // An ASSERT would not compile here, as it returns without a value.
    EXPECT_TRUE(savePackage(path, copy, false));
    Bytes bytes = *fs::readFile(path);
    // The next call writes the same name again, and the file lies beside downloads, so adding a
    // folder from there cannot pick it up.
    std::filesystem::remove(path);
    return {bytes.begin(), bytes.end()};
  }
  // Takes every entry of the folder, not just packages, so a leftover staging file shows up in the
  // size and in the comparisons.
  std::set<std::string> libraryFiles() const {
    std::set<std::string> out;
    for (const auto& item : std::filesystem::directory_iterator(g.packagesDir))
      out.insert(item.path().filename().string());
    return out;
  }
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after a hit, so overlapping hits count too: "aa" in "aaa"
    // gives 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  static std::vector<uint8_t> text(std::string_view t) { return {t.begin(), t.end()}; }

  // Must stay the first member: g and downloads are initialized from it in declaration order, and
  // it is destroyed after them.
  TempDir dir;
  SandboxGame g;
  std::filesystem::path downloads = dir / "downloads";
};

TEST_F(CliArchives, ZipSevenZipTarAndFolderAddEveryPackageInside) {
  const auto zip = downloads / "two stadiums.zip";
  // The upper-case extension of south.STI must still mark a package.
  ASSERT_TRUE(makeArchive(zip, ArchiveFormat::Zip,
                          {{"Two Stadiums/", ArchiveItem::Kind::Folder},
                           {"Two Stadiums/north.sti", package("North Ground", 5001)},
                           {"Two Stadiums/south.STI", package("South Ground", 5002)},
                           {"Two Stadiums/readme.txt", text("Copy into the game.\n")}}));
  const auto sevenZip = downloads / "east.7z";
  ASSERT_TRUE(
      makeArchive(sevenZip, ArchiveFormat::SevenZip, {{"east.sti", package("East Ground", 5003)}}));
  const auto tarXz = downloads / "west.tar.xz";
  ASSERT_TRUE(
      makeArchive(tarXz, ArchiveFormat::TarXz, {{"a/b/west.sti", package("West Ground", 5004)}}));
  const auto folder = downloads / "unpacked";
  std::filesystem::create_directories(folder / "deeper");
  ASSERT_TRUE(
      fs::writeFileAtomic(folder / "deeper" / "centre.sti", Bytes(package("Centre Ground", 5005))));
  ASSERT_TRUE(fs::writeFileAtomic(folder / "notes.txt", Bytes{'h', 'i'}));
  const size_t before = libraryFiles().size();

  CliRun run = runCli(g, {"add", zip.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(run.out, ": added as "), 2u) << run.out;
  // The line names the archive, then the path inside it; the target keeps the file name alone,
  // without "Two Stadiums/".
  EXPECT_NE(run.out.find(zip.string() + "/Two Stadiums/north.sti: added as " +
                         (g.packagesDir / "north.sti").string()),
            std::string::npos)
      << run.out;
  // The readme is the one skipped file; the folder entry counts neither as found nor as skipped.
  EXPECT_NE(run.err.find("Stadium packages found: 2; added: 2, already in the library: 0, not "
                         "added: 0. Other files skipped: 1."),
            std::string::npos)
      << run.err;

  run = runCli(g, {"add", sevenZip.string(), tarXz.string(), folder.string()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(run.out, ": added as "), 3u) << run.out;
  // Two packages from the ZIP run and three from this one.
  EXPECT_EQ(libraryFiles().size(), before + 5);
  for (const auto& name : {"north.sti", "south.STI", "east.sti", "west.sti", "centre.sti"})
    EXPECT_TRUE(libraryFiles().count(name)) << name;
  // Nothing of the archives is left in the library but the packages: no staged files.
  for (const auto& name : libraryFiles()) EXPECT_EQ(name.find(".tw-"), std::string::npos) << name;

  // Again: every package is already there, which is no failure.
  run = runCli(g, {"add", zip.string()});
  // Inside an archive a known package leaves the status at 0, whereas a lone package file that is
  // already in the library ends with 1.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count(run.out, ": already in the library"), 2u) << run.out;
  EXPECT_EQ(libraryFiles().size(), before + 5);

  // The library lists them.
  run = runCli(g, {"list"});
  EXPECT_NE(run.out.find("North Ground"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Centre Ground"), std::string::npos) << run.out;
}

TEST_F(CliArchives, NamesInsideReachNothingOutsideTheLibrary) {
  const auto zip = downloads / "tricky.zip";
  // Parent steps, an absolute path and a drive path with backslashes must all shrink to their last
  // component; the link and the ".." folder must yield no file and no failure.
  ASSERT_TRUE(makeArchive(zip, ArchiveFormat::Zip,
                          {{"../../escape.sti", package("Escape One", 5101)},
                           {"/tmp/absolute.sti", package("Escape Two", 5102)},
                           {"C:\\Windows\\drive.sti", package("Escape Three", 5103)},
                           {"link.sti", ArchiveItem::Kind::Link, "../../../etc/passwd"},
                           {"..", ArchiveItem::Kind::Folder}}));
  CliRun run = runCli(g, {"add", zip.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Appending "" gives the folder path a trailing separator, so a line counts only if its target
  // starts inside the library folder.
  EXPECT_EQ(count(run.out, ": added as " + (g.packagesDir / "").string()), 3u) << run.out;
  for (const auto& name : {"escape.sti", "absolute.sti", "drive.sti"})
    EXPECT_TRUE(libraryFiles().count(name)) << name;
  EXPECT_FALSE(libraryFiles().count("link.sti"));
  EXPECT_FALSE(std::filesystem::exists(g.packagesDir.parent_path() / "escape.sti"));
  EXPECT_FALSE(std::filesystem::exists(g.appDir.parent_path() / "escape.sti"));
  EXPECT_FALSE(std::filesystem::exists("/tmp/absolute.sti"));
}

TEST_F(CliArchives, DamagedAndTooNewPackagesInsideAGoodArchive) {
  std::vector<uint8_t> damaged = package("Broken Ground", 5201);
  damaged.resize(damaged.size() - 3);
  // Built by hand because package() leaves ReqVersion as it is.
  CStadiumEntry future = *g.packageByName("Arena Alpha")->record;
  future.UniqueD1 = 5202;
  future.ReqVersion = 999;
  ASSERT_TRUE(savePackage(dir / "future.sti", future, false));
  const Bytes futureBytes = *fs::readFile(dir / "future.sti");
  const auto tgz = downloads / "mixed.tar.gz";
  // The good package comes last, so the two refusals before it must not end the run.
  ASSERT_TRUE(makeArchive(tgz, ArchiveFormat::TarGzip,
                          {{"broken.sti", damaged},
                           {"future.sti", {futureBytes.begin(), futureBytes.end()}},
                           {"fine.sti", package("Fine Ground", 5203)}}));
  const size_t before = libraryFiles().size();
  CliRun run = runCli(g, {"add", tgz.string()});
  // One refused package is enough for status 1, even though fine.sti is added.
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.out.find("/broken.sti: not added, it is damaged ("), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("/future.sti: not added, it needs a newer version"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("/fine.sti: added as "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Stadium packages found: 3; added: 1, already in the library: 0, not "
                         "added: 2."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(libraryFiles().size(), before + 1);
}

TEST_F(CliArchives, ThingsHoldingNoPackageSayWhatTheyAre) {
  const auto emptyFile = downloads / "empty.zip";
  ASSERT_TRUE(fs::writeFileAtomic(emptyFile, Bytes{}));
  const auto readmeZip = downloads / "readme only.zip";
  ASSERT_TRUE(makeArchive(readmeZip, ArchiveFormat::Zip, {{"readme.txt", text("hello")}}));
  const auto picture = downloads / "picture.png";
  // The expected message quotes the first eight of these nine bytes, printable ones as they are
  // and the others as \x with two hexadecimal digits.
  ASSERT_TRUE(fs::writeFileAtomic(picture, Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}));
  const auto folder = downloads / "nothing here";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(fs::writeFileAtomic(folder / "a.txt", Bytes{'a'}));
  // The text need only occur somewhere in standard error. The last path is never created, which
  // gives the missing-file case.
  const struct {
    std::filesystem::path file;
    std::string text;
  } cases[] = {
      {emptyFile, emptyFile.string() + " is empty."},
      {readmeZip, readmeZip.string() + " is a ZIP archive that holds no stadium package."},
      {picture, picture.string() + " is not a stadium package (it starts with \"\\x89PNG\\x0D"
                                   "\\x0A\\x1A\\x0A\")."},
      {folder, folder.string() + " is a folder that holds no stadium package."},
      {downloads / "gone.zip", "could not be found"},
  };
  // Taken once for all cases, so a file left by one of them fails the later ones as well.
  const auto before = libraryFiles();
  for (const auto& c : cases) {
    CliRun run = runCli(g, {"add", c.file.string()});
    EXPECT_EQ(run.status, 1) << c.file;
    EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
    EXPECT_EQ(libraryFiles(), before);
  }
}

TEST_F(CliArchives, EncryptedEntryGetsItsOwnMessage) {
  ArchiveMaking making;
  making.password = "secret";
  const auto zip = downloads / "locked.zip";
  // Whether an encrypted ZIP can be written depends on the libarchive in use, so a failure here
  // skips the test.
  if (!makeArchive(zip, ArchiveFormat::Zip, {{"locked.sti", package("Locked", 5301)}}, making))
    GTEST_SKIP() << "this libarchive writes no encrypted ZIP";
  CliRun run = runCli(g, {"add", zip.string()});
  EXPECT_EQ(run.status, 1);
  // The entry's name is readable without the password, so it gets a result line like other
  // packages found.
  EXPECT_NE(run.out.find("/locked.sti: not added, it is encrypted"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tw::test
