// `add` takes exactly the packages `info` reads: both read the package whole, every chunk, the
// data area and the pictures decoded within a preview's bounds. A package add took and info
// refused would be left out of the list by every scan after it.
#include <gtest/gtest.h>

#include <functional>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "packages/package_fixtures.h"
#include "packages/pkg_writer.h"
#include "platform/file_io.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

// A 32-bit bitmap with bit-field masks whose header claims width x height pixels but holds only
// a few: the decoder learns the size from the header before it reads any pixel.
Bytes bitmapClaiming(int width, int height) {
  Bytes out{'B', 'M'};
  appendU32le(out, 14 + 40 + 12 + 64);
  appendU32le(out, 0);
  appendU32le(out, 14 + 40 + 12);  // the pixels, after the header and its three masks
  appendU32le(out, 40);
  appendU32le(out, uint32_t(width));
  appendU32le(out, uint32_t(height));
  appendU16le(out, 1);
  appendU16le(out, 32);
  appendU32le(out, 3);  // bit fields
  for (int i = 0; i < 5; ++i) appendU32le(out, 0);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu}) appendU32le(out, mask);
  out.resize(out.size() + 64, 0x40);
  return out;
}

CStadiumEntry addableRecord() {
  CStadiumEntry r = sampleRecord();
  r.UniqueD1 = 4711;
  r.UniqueD2 = 3;
  return r;
}

struct Damage {
  const char* what;
  std::function<std::optional<Bytes>()> build;
  int status;  // what both commands end with
};

std::optional<Bytes> withBigPicture(Bytes picture) {
  CStadiumEntry r = addableRecord();
  r.PictureBig = std::make_shared<StadiumPicture>(StadiumPicture{std::move(picture), {}, {}});
  return writePackage(r, false);
}

TEST(AddChecksAsInfo, EveryDamagedPackageGetsTheSameVerdictFromBoth) {
  const Damage cases[] = {
      {"a sound package", [] { return writePackage(addableRecord(), false); }, 0},
      {"a sound compressed package", [] { return writePackage(addableRecord(), true); }, 0},
      {"a picture claiming 60000 x 60000 pixels",
       [] { return withBigPicture(bitmapClaiming(60000, 60000)); }, 1},
      {"a picture claiming 8000 x 8000 pixels, more than a preview can be",
       [] { return withBigPicture(bitmapClaiming(8000, 8000)); }, 1},
      {"a picture that is none", [] { return withBigPicture(patternBytes(500, 3)); }, 1},
      {"no stadium record",
       [] {
         CStadiumEntry r = addableRecord();
         auto bytes = writePackage(r, false);
         // The record's tag renamed: the chunk is passed over as an unknown one.
         for (size_t i = 0; bytes && i + 4 <= bytes->size(); ++i)
           if (std::equal(bytes->begin() + i, bytes->begin() + i + 4, "STNF")) (*bytes)[i] = 'X';
         return bytes;
       },
       1},
      {"a data area cut short",
       [] {
         auto bytes = writePackage(addableRecord(), false);
         // The root chunk and the data area keep their lengths; the file ends inside them.
         if (bytes) bytes->resize(bytes->size() - 60);
         return bytes;
       },
       1},
      {"a damaged compressed stream",
       [] {
         auto bytes = writePackage(addableRecord(), true);
         if (bytes) (*bytes)[bytes->size() / 2] ^= 0x5A;
         return bytes;
       },
       1},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    SandboxOptions options;
    options.localeSource = localeSourceDir();
    SandboxGame g = buildSandboxGame(dir.path() / "sandbox", kFifaEdition, options);
    const auto bytes = c.build();
    ASSERT_TRUE(bytes);
    const fs::Path file = dir.path() / "candidate.sti";
    ASSERT_TRUE(fs::writeFileAtomic(file, *bytes));
    const CliRun info = runCli(g, {"info", file.string()});
    const CliRun add = runCli(g, {"add", file.string()});
    EXPECT_EQ(info.status, c.status) << info.err;
    EXPECT_EQ(add.status, c.status) << add.err;
    // What add took, the scan lists: nothing is left out.
    const CliRun list = runCli(g, {"list"}, /*quiet=*/false);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ((list.out + list.err).find("not a valid"), std::string::npos) << list.err;
  }
}

#ifndef _WIN32
// A named pipe given as a package, or lying in the library under a package's name: opening it to
// read would wait for a writer that never comes. Each command refuses it at once.
TEST(AddChecksAsInfo, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  SandboxOptions options;
  options.localeSource = localeSourceDir();
  SandboxGame g = buildSandboxGame(dir.path() / "sandbox", kFifaEdition, options);
  const fs::Path pipe = dir.path() / "pipe.sti";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((g.packagesDir / "waiting.sti").c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"info", pipe.string()}, {"add", pipe.string()}, {"list"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front());
    const bool refuses = command.front() != "list";
    std::vector<std::string> words = {"--edition",  "fifa",
                                      "--game-dir", g.gameDir.string(),
                                      "--app-dir",  g.appDir.string(),
                                      "--settings", g.settingsFile.string(),
                                      "--no",       "--quiet"};
    words.insert(words.end(), command.begin(), command.end());
    RunOptions run;
    run.env = sandboxRuntime(g);
    run.timeoutSeconds = 30;
    const CliRun result = runProgram(builtProgram("turfwright"), words, run);
    EXPECT_EQ(result.status, refuses ? 1 : 0) << "124: still waiting after 30 s\n" << result.err;
  }
}
#endif

}  // namespace
}  // namespace tw::test
