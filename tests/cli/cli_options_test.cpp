// The command line's words: one option parser for every command (options anywhere, "--" ends
// them, unknown ones named), names matched without regard to case, and the small texts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/file_io.h"
#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

// Every test starts from a game of its own under the temporary folder, so what one test installs
// or extracts cannot reach another. The game's paths lie inside `dir`, which is why each test
// declares its TempDir first: locals are destroyed in reverse order, and the folder outlives the
// game that points into it.
SandboxGame optionsGame(const TempDir& dir) {
  SandboxOptions options;
  options.localeSource = tw::test::localeSourceDir();
  return buildSandboxGame(dir.path(), kFifaEdition, options);
}

// Runs the program with exactly these words and hands it no game, so the place of each option on
// the line is the one the test wrote.
CliRun bare(const std::vector<std::string>& args) {
  return runProgram(builtProgram("turfwright"), args);
}

TEST(CliOptions, OptionsAnywhereOnTheLine) {
  TempDir dir;
  SandboxGame g = optionsGame(dir);
  const std::string archive = g.archives.front().path.string();

  // --json after the archive and before it.
  for (const auto& args : {std::vector<std::string>{"big", "list", "--json", archive},
                           {"big", "list", archive, "--json"},
                           {"big", "--json", "list", archive}}) {
    CliRun run = bare(args);
    ASSERT_EQ(run.status, 0) << run.err;
    // The count comes from the sandbox's own record of the archive, so a match shows that the
    // archive word was still read as the archive, wherever the option stood.
    EXPECT_EQ(nlohmann::json::parse(run.out)["entries"].size(), g.archives.front().entries.size());
  }

  // fathash: --json is the option; after "--" it is a text like any other.
  CliRun plain = bare({"fathash", "x"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  CliRun json = bare({"fathash", "--json", "x"});
  ASSERT_EQ(json.status, 0) << json.err;
  auto doc = nlohmann::json::parse(json.out);
  // Had --json also been hashed as a text, there would be two elements here instead of one.
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["text"], "x");
  // The plain form is the hash in decimal with a line end and nothing else, so the JSON number
  // must give the same text once "\n" is added.
  EXPECT_EQ(std::to_string(doc[0]["hash"].get<uint64_t>()) + "\n", plain.out);
  CliRun literal = bare({"fathash", "--", "--json"});
  ASSERT_EQ(literal.status, 0) << literal.err;
  EXPECT_NE(literal.out, plain.out);
  // No brace means the plain form: after "--" the word no longer switches the output to JSON.
  EXPECT_EQ(literal.out.find('{'), std::string::npos) << literal.out;

  // Global options after the command (the folder holds the other edition's program too).
  ASSERT_TRUE(fs::writeFileAtomic(g.gameDir / "tcm2004.exe", Bytes{'M', 'Z'}));
  CliRun status = bare({"status", "--json", "--edition", "tcm", "--game-dir", g.gameDir.string(),
                        "--app-dir", g.appDir.string(), "--settings", g.settingsFile.string()});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_EQ(nlohmann::json::parse(status.out)["edition"], "tcm");
  EXPECT_EQ(runCli(g, {"list", "--quiet", "--progress=lines"}).status, 0);
}

TEST(CliOptions, UsageErrorsNameTheOption) {
  TempDir dir;
  SandboxGame g = optionsGame(dir);
  // Each case needs at least two words, because the failure message below prints args[1].
  struct Case {
    std::vector<std::string> args;
    std::string named;  // in the message
  };
  // The codec cases name files "a" and "b" that the test never creates; status 2 therefore has to
  // come from reading the options, not from a failed open. The value 2 for --threads is refused
  // with decompress, while compress is tried with 0 and -3.
  const std::vector<Case> cases = {
      {{"status", "--xml"}, "--xml"},
      {{"--bogus", "status"}, "--bogus"},
      {{"list", "--json", "--jsn"}, "--jsn"},
      {{"fathash", "--hex", "x"}, "--hex"},
      {{"big", "list", "--all", g.archives.front().path.string()}, "--all"},
      {{"--progress=sideways", "status"}, "--progress"},
      {{"status", "--edition"}, "--edition"},
      {{"install", "--id"}, "--id"},
      {{"codec", "compress", "a", "b", "--level", "huge"}, "--level"},
      {{"codec", "compress", "a", "b", "--threads", "0"}, "--threads"},
      {{"codec", "compress", "a", "b", "--threads", "-3"}, "--threads"},
      {{"codec", "decompress", "a", "b", "--threads", "2"}, "--threads"},
      {{"status", "--json=yes"}, "--json"},
  };
  for (const Case& c : cases) {
    CliRun run = runCli(g, c.args);
    // Status 2 means the line was not understood; a command that was understood but failed gives
    // 1, as in the name tests below.
    EXPECT_EQ(run.status, 2) << c.args[0] << " " << c.args[1];
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    // One format for every usage text.
    EXPECT_EQ(run.err.rfind("turfwright: ", 0), 0u) << run.err;
    // The leading "\n" requires the usage text to start a line of its own, after the message.
    EXPECT_NE(run.err.find("\nusage: turfwright "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("(see turfwright --help)"), std::string::npos) << run.err;
  }
  // Help on one command.
  CliRun help = bare({"big", "--help"});
  EXPECT_EQ(help.status, 0);
  // With position 0, rfind can match only at the very start, so help goes to standard output
  // without the "turfwright: " that opens an error.
  EXPECT_EQ(help.out.rfind("usage: turfwright big list ARCHIVE", 0), 0u) << help.out;
}

TEST(CliNames, InstallMatchesWithoutRegardToCase) {
  TempDir dir;
  SandboxGame g = optionsGame(dir);
  CliRun run = runCli(g, {"install", "arena ALPHA"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The star marks the installed stadium, listed in the package's spelling and not as typed.
  EXPECT_NE(runCli(g, {"list"}).out.find("* Arena Alpha"), std::string::npos);

  // Two letters swapped, "hp" for "ph": near enough for a suggestion, but not installed on a
  // guess.
  run = runCli(g, {"install", "Arena Alhpa"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("\"Arena Alhpa\""), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("did you mean \"Arena Alpha\"?"), std::string::npos) << run.err;
  run = runCli(g, {"install", "Nowhere At All Stadium"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.find("did you mean"), std::string::npos) << run.err;
}

TEST(CliNames, BigExtractMatchesWithoutRegardToCase) {
  TempDir dir;
  SandboxGame g = optionsGame(dir);
  const SandboxArchive& archive = g.archives.front();
  const SandboxEntry& entry = archive.entries.front();
  std::string upper = entry.name;
  // The cast to unsigned char matters: toupper is undefined for a negative char other than EOF.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A name without lower-case letters would equal its upper-case form, and the test would prove
  // nothing.
  ASSERT_NE(upper, entry.name);
  const auto out = dir.path() / "out.bin";
  CliRun run = bare({"big", "extract", archive.path.string(), upper, out.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(*fs::readFile(out), entry.content);

  std::string typo = entry.name;
  // The last letter always changes: a final 'x' becomes 'y', anything else becomes 'x'.
  typo.back() = typo.back() == 'x' ? 'y' : 'x';
  run = bare({"big", "extract", archive.path.string(), typo, out.string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("did you mean \"" + entry.name + "\"?"), std::string::npos) << run.err;
}

TEST(CliTexts, SingularPluralAndColumnHeaders) {
  TempDir dir;
  SandboxGame g = optionsGame(dir);
  ASSERT_TRUE(fs::writeFileAtomic(dir / "a.rx2", Bytes{1, 2, 3}));
  // In the raw string the two backslashes reach the JSON parser, which reads them as one:
  // data\x.big. The single file listed is what makes both counts below 1.
  const std::string manifest =
      R"({"name": "One", "unique_d1": 9, "unique_d2": 1,
          "files": [{"big": "data\\x.big", "name": "a.rx2", "source": "a.rx2"}]})";
  ASSERT_TRUE(fs::writeFileAtomic(
      dir / "m.json",
      ByteSpan(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size())));
  CliRun run = bare({"pack", (dir / "m.json").string(), (dir / "one.sti").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("1 script entry,"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 data entry)"), std::string::npos) << run.err;

  run = bare({"big", "list", g.archives.front().path.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the first line is searched, so an entry whose name contains one of these words cannot
  // stand in for the header.
  const std::string header = run.out.substr(0, run.out.find('\n'));
  for (const char* column : {"offset", "stored", "name"})
    EXPECT_NE(header.find(column), std::string::npos) << header;
}

}  // namespace
}  // namespace tw::test
