// The `pack` and `info` commands of the built command-line program.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "packages/package_fixtures.h"
#include "platform/file_io.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace tw {
namespace {

using nlohmann::json;
using test::TempDir;

using RunResult = test::ProgramRun;

// Gives no game folder or settings, since these tests need nothing but the package and manifest
// files they name.
RunResult turfwright(const std::vector<std::string>& args) {
  return test::runProgram(test::builtProgram("turfwright"), args);
}

// ASSERT_TRUE needs a function returning void, and its failure leaves only this helper: the
// calling test is marked failed but carries on.
void writeText(const fs::Path& path, const std::string& text) {
  ASSERT_TRUE(fs::writeFileAtomic(
      path, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

TEST(PackageCommands, InfoJsonOfPackedPackage) {
  TempDir dir;
  ASSERT_TRUE(fs::writeFileAtomic(dir / "small.bmp", test::makeBmp(40, 30)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "big.png", test::makePng(80, 60)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "a.rx2", test::patternBytes(2000, 1)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "b.fsh", test::patternBytes(300, 2)));
  // Three file entries draw on two sources, a.rx2 being named twice. That is what separates the
  // script count (3) from the data count (2) in the checks below.
  writeText(dir / "m.json", R"({"name": "Estadio Nuevo", "location": "Sevilla", "copyright": "c",
    "replaces": "alpicd", "unique_d1": 1201, "unique_d2": 7, "req_version": 32,
    "capacity": 45000, "year_built": 1998, "home_team_id": 21,
    "picture": "small.bmp", "picture_big": "big.png",
    "files": [{"big": "data\\s.big", "name": "a.rx2", "source": "a.rx2"},
              {"big": "data\\fe\\art.big", "name": "b.fsh", "fsh": true, "fsh_name": "b", "source": "b.fsh"},
              {"big": "", "name": "data\\a2.rx2", "source": "a.rx2", "flags": 1}]})");

  for (bool compressed : {false, true}) {
    auto out = (dir / (compressed ? "c.sti" : "p.sti")).string();
    std::vector<std::string> pack{"pack", (dir / "m.json").string(), out};
    if (compressed) pack.push_back("--compressed");
    ASSERT_EQ(turfwright(pack).status, 0);
    // Taken after packing and before info runs, so the comparison at the end of the loop covers
    // info alone.
    auto before = fs::readFile(out);

    RunResult info = turfwright({"info", out, "--json"});
    ASSERT_EQ(info.status, 0);
    json doc = json::parse(info.out);
    EXPECT_EQ(doc["file"], out);
    EXPECT_EQ(doc["name"], "Estadio Nuevo");
    EXPECT_EQ(doc["location"], "Sevilla");
    EXPECT_EQ(doc["unique_d1"], 1201);
    EXPECT_EQ(doc["unique_d2"], 7);
    EXPECT_EQ(doc["req_version"], 32);
    EXPECT_EQ(doc["has_extended"], true);
    EXPECT_EQ(doc["capacity"], 45000);
    EXPECT_EQ(doc["year_built"], 1998);
    EXPECT_EQ(doc["home_team_id"], 21);
    // A braced list whose items are all pairs starting with a string becomes a JSON object. The
    // manifest names only the picture file; 40 and 30 are the sizes given to makeBmp above.
    EXPECT_EQ(doc["picture"], (json{{"format", "bmp"}, {"width", 40}, {"height", 30}}));
    EXPECT_EQ(doc["picture_big"], (json{{"format", "png"}, {"width", 80}, {"height", 60}}));
    // Plain numbers in braces make an array instead. a.rx2 is stored once although two entries use
    // it, so the sizes are 2000 and 300, not 2000, 300 and 2000.
    EXPECT_EQ(doc["data_sizes"], (json{2000, 300}));
    ASSERT_EQ(doc["script"].size(), 3u);
    // Comparing the whole object also catches a surplus key. The manifest sets no flags for this
    // entry, so 0 is expected, and b.fsh is the second data block, hence index 1.
    EXPECT_EQ(doc["script"][1], (json{{"fsh", true},
                                      {"big_filename", "data\\fe\\art.big"},
                                      {"filename", "b.fsh"},
                                      {"fsh_name", "b"},
                                      {"replace_index", 1},
                                      {"flags", 0}}));
    // The third entry has the same source as the first and so points back to data block 0.
    EXPECT_EQ(doc["script"][2]["replace_index"], 0);
    // Looking at a package does not rewrite it.
    EXPECT_EQ(fs::readFile(out), before);
  }
}

TEST(PackageCommands, RefusesBadInput) {
  TempDir dir;
  writeText(dir / "not.sti", "hello");
  // Unreadable content and a missing file are failures of the command (1), while leaving out the
  // file argument is a usage error (2).
  EXPECT_EQ(turfwright({"info", (dir / "not.sti").string()}).status, 1);
  EXPECT_EQ(turfwright({"info", (dir / "missing.sti").string()}).status, 1);
  EXPECT_EQ(turfwright({"info"}).status, 2);
  writeText(dir / "m.json", R"({"capacity": 1})");
  EXPECT_EQ(turfwright({"pack", (dir / "m.json").string(), (dir / "o.sti").string()}).status, 1);
  // A refused manifest must not leave an output file behind that could be taken for a package.
  EXPECT_FALSE(fs::fileExists(dir / "o.sti"));
  EXPECT_EQ(turfwright({"pack", (dir / "m.json").string()}).status, 2);
}

}  // namespace
}  // namespace tw
