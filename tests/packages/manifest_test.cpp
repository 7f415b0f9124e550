/*
 * Runs JSON manifests through the loader and checks the resulting record or the error text. The
 * main test goes the whole way round: manifest and source files become a record, the record is
 * saved as a package, the package is read back, and its JSON description is compared with what the
 * manifest said. A smaller test describes a record straight from the loader, without saving it.
 * The last test feeds in faulty manifests one at a time and looks for the wording that points at
 * the fault. Sources and pictures are named relative to the manifest, so they are written to the
 * same temporary folder first.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "package_fixtures.h"
#include "packages/package_manifest.h"
#include "packages/pkg_reader.h"
#include "packages/pkg_writer.h"
#include "packages/stb_picture_decoder.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using nlohmann::json;
using test::TempDir;

// The assertion returns from this helper only. The calling test is marked as failed but carries
// on.
void writeText(const fs::Path& path, const std::string& text) {
  ASSERT_TRUE(fs::writeFileAtomic(
      path, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
}

const char* kManifest = R"({
  "name": "Stade Fran\u00e7ais", "location": "Paris", "copyright": "(c) 2004", "replaces": "alpicd",
  "unique_d1": 1201, "unique_d2": 7, "req_version": 32,
  "capacity": 45000, "year_built": 1998, "home_team_id": 21,
  "picture": "small.bmp", "picture_big": "big.png",
  "files": [ { "big": "data\\sceneassets\\stadium.big", "name": "stad_1.rx2", "source": "stad_1.rx2" },
             { "big": "", "name": "data\\loose\\net.fsh", "source": "net.fsh", "flags": 4 },
             { "big": "data\\sceneassets\\stadium.big", "name": "stad_1_copy.rx2", "source": "./stad_1.rx2" },
             { "big": "data\\fe\\art.big", "name": "logo.fsh", "fsh": true, "fsh_name": "logo", "source": "logo.fsh" } ] })";

// The three data sources differ in length (2000, 300 and 40 bytes), so a list of sizes alone shows
// which were stored and in what order.
void writeSources(const TempDir& dir) {
  ASSERT_TRUE(fs::writeFileAtomic(dir / "small.bmp", test::makeBmp(40, 30)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "big.png", test::makePng(80, 60)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "stad_1.rx2", test::patternBytes(2000, 1)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "net.fsh", test::patternBytes(300, 2)));
  ASSERT_TRUE(fs::writeFileAtomic(dir / "logo.fsh", test::patternBytes(40, 3)));
}

TEST(PackManifest, PackedPackageDescribesItselfInJson) {
  TempDir dir;
  writeSources(dir);
  writeText(dir / "manifest.json", kManifest);
  StbPictureDecoder decoder;
  // Both forms of the package must give the same description, so every expectation below holds for
  // the plain and the compressed file alike.
  for (bool compressed : {false, true}) {
    ManifestResult manifest = loadPackageManifest(dir / "manifest.json", &decoder);
    ASSERT_TRUE(manifest.record) << manifest.error;
    auto out = dir / "out.sti";
    ASSERT_TRUE(savePackage(out, *manifest.record, compressed));

    CPkgReader reader(&decoder);
    // Keeps the reader from writing a plain copy back over the compressed package it is given.
    reader.writeBackPlain = false;
    ASSERT_TRUE(reader.Load(out, PackageRead::Metadata));
    // Held before the second load, because the description is built from the metadata read while
    // the sizes come from the data read.
    auto meta = reader.StadiumEntry;
    ASSERT_TRUE(reader.Load(out, PackageRead::Data));
    json info = json::parse(packageInfoJson(*meta, dataSizesOf(*reader.StadiumEntry->data)));

    EXPECT_EQ(info["file"], out.string());
    // The literal is split because a hex escape takes in every hex digit after it: the "a" of
    // "ais" would join \xA7 and make a value too large for a char.
    EXPECT_EQ(info["name"],
              "Stade Fran\xC3\xA7"
              "ais");
    EXPECT_EQ(info["location"], "Paris");
    EXPECT_EQ(info["copyright"], "(c) 2004");
    EXPECT_EQ(info["replaces"], "alpicd");
    EXPECT_EQ(info["unique_d1"], 1201);
    EXPECT_EQ(info["unique_d2"], 7);
    EXPECT_EQ(info["req_version"], 32);
    // Follows from the manifest giving all three of capacity, year and home team.
    EXPECT_EQ(info["has_extended"], true);
    EXPECT_EQ(info["capacity"], 45000);
    EXPECT_EQ(info["year_built"], 1998);
    EXPECT_EQ(info["home_team_id"], 21);
    EXPECT_EQ(info["picture"], (json{{"format", "bmp"}, {"width", 40}, {"height", 30}}));
    EXPECT_EQ(info["picture_big"], (json{{"format", "png"}, {"width", 80}, {"height", 60}}));
    // The same source named twice is stored once.
    EXPECT_EQ(info["data_sizes"], (json{2000, 300, 40}));
    // Four script entries share three data entries, so an entry's position in the script is not
    // its data index.
    ASSERT_EQ(info["script"].size(), 4u);
    // This file gives no "fsh", "fsh_name" or "flags", so the values here for those are the
    // defaults: false, empty and 0.
    EXPECT_EQ(info["script"][0], (json{{"fsh", false},
                                       {"big_filename", "data\\sceneassets\\stadium.big"},
                                       {"filename", "stad_1.rx2"},
                                       {"fsh_name", ""},
                                       {"replace_index", 0},
                                       {"flags", 0}}));
    EXPECT_EQ(info["script"][1]["flags"], 4);
    EXPECT_EQ(info["script"][1]["replace_index"], 1);
    // "./stad_1.rx2" resolves to the source of entry 0 and reuses its index. The fourth file
    // therefore gets index 2, not 3.
    EXPECT_EQ(info["script"][2]["replace_index"], 0);
    EXPECT_EQ(info["script"][3]["fsh"], true);
    EXPECT_EQ(info["script"][3]["fsh_name"], "logo");
    EXPECT_EQ(info["script"][3]["replace_index"], 2);
  }
}

TEST(PackManifest, WithoutPicturesOrExtendedNumbers) {
  TempDir dir;
  writeText(dir / "m.json", R"({"name": "Plain", "unique_d1": 5, "unique_d2": 1, "files": []})");
  // No decoder is needed here, since the manifest names no picture.
  ManifestResult manifest = loadPackageManifest(dir / "m.json", nullptr);
  ASSERT_TRUE(manifest.record) << manifest.error;
  json info = json::parse(packageInfoJson(*manifest.record, dataSizesOf(*manifest.record->data)));
  // A missing picture is still described, as a null value instead of an absent key.
  EXPECT_TRUE(info["picture"].is_null());
  EXPECT_TRUE(info["picture_big"].is_null());
  EXPECT_EQ(info["has_extended"], false);
  EXPECT_TRUE(info["script"].empty());
}

TEST(PackManifest, BadManifestsAreExplained) {
  TempDir dir;
  writeSources(dir);
  writeText(dir / "text.txt", "not a picture");
  struct Bad {
    const char* json;
    const char* expect;
  };
  // Every case but the broken ones starts from a manifest that is whole apart from its fault.
#define TW_ID R"("name": "N", "unique_d1": 3, "unique_d2": 4, )"
  // Adjacent literals are joined, so TW_ID supplies a valid name and identity in the middle of a
  // case. Expected keys include their quotes, which keeps "name" from matching inside "fsh_name".
  // 4294967296 is 2 to the power 32, one more than 32 bits can hold. text.txt exists, so that case
  // gets past reading and fails as a picture, unlike nothere.png.
  const Bad cases[] = {
      {"{", "not valid JSON"},
      {"[1]", "JSON object"},
      {"{" TW_ID R"("files": [], "capacity": 5})", "come together"},
      {R"({"name": 5, "unique_d1": 3, "unique_d2": 4, "files": []})", "\"name\""},
      {R"({"name": "N", "unique_d1": 4294967296, "unique_d2": 4, "files": []})", "\"unique_d1\""},
      {"{" TW_ID R"("files": [], "picture": "text.txt"})", "not a picture"},
      {"{" TW_ID R"("files": [], "picture": "nothere.png"})", "cannot read"},
      {"{" TW_ID R"("files": [{"name": "a", "source": "missing.bin"}]})", "cannot read"},
      {"{" TW_ID R"("files": [{"name": "a"}]})", "no \"source\""},
      {"{" TW_ID R"("files": [{"source": "net.fsh"}]})", "no \"name\""},
      {"{" TW_ID R"("files": {}})", "list"},
      // A typo or a missing key is named instead of making a nameless package with identity 0:0.
      {R"({"nam": "typo", "files": []})", "\"nam\""},
      {R"({"unique_d1": 3, "unique_d2": 4, "files": []})", "\"name\""},
      {R"({"name": "", "unique_d1": 3, "unique_d2": 4, "files": []})", "\"name\""},
      {R"({"name": "N", "unique_d2": 4, "files": []})", "\"unique_d1\""},
      {R"({"name": "N", "unique_d1": 3, "files": []})", "\"unique_d2\""},
      {R"({"name": "N", "unique_d1": 3, "unique_d2": 4})", "\"files\""},
      {"{" TW_ID R"("files": [], "unique_d3": 1})", "\"unique_d3\""},
      {"{" TW_ID R"("files": [{"name": "a", "source": "net.fsh", "sorce": "x"}]})", "\"sorce\""},
      // Ranges.
      {R"({"name": "N", "unique_d1": -1, "unique_d2": 4, "files": []})", "\"unique_d1\""},
      {R"({"name": "N", "unique_d1": 3, "unique_d2": -4, "files": []})", "\"unique_d2\""},
      {"{" TW_ID R"("files": [], "req_version": -1})", "\"req_version\""},
      {"{" TW_ID R"("files": [], "capacity": -5, "year_built": 1998, "home_team_id": 1})",
       "\"capacity\""},
      {"{" TW_ID R"("files": [], "capacity": 5, "year_built": 10000, "home_team_id": 1})",
       "\"year_built\""},
      {"{" TW_ID R"("files": [], "capacity": 5, "year_built": 1998, "home_team_id": -1})",
       "\"home_team_id\""},
      {"{" TW_ID R"("files": [{"name": "a", "source": "net.fsh", "flags": "4"}]})", "\"flags\""},
      {"{" TW_ID R"("files": [{"name": "a", "source": "net.fsh", "fsh": 1}]})", "\"fsh\""},
      // A key given twice: the reader would keep one of the values without a word.
      {R"({"name": "N", "name": "M", "unique_d1": 3, "unique_d2": 4, "files": []})",
       "\"name\" is given twice"},
      {"{" TW_ID R"("files": [{"name": "a", "source": "net.fsh", "source": "x"}]})",
       "\"source\" is given twice"},
      // A name inside an FSH resource belongs to an FSH entry only.
      {"{" TW_ID R"("files": [{"name": "a", "source": "net.fsh", "fsh_name": "x"}]})",
       "\"fsh_name\""},
      // A loose file must stay inside the game folder.
      {"{" TW_ID R"("files": [{"name": "..\\..\\evil.dll", "source": "net.fsh"}]})", "\"name\""},
      {"{" TW_ID R"("files": [{"name": "C:\\evil.dll", "source": "net.fsh"}]})", "\"name\""},
      {"{" TW_ID R"("files": [{"big": "..\\x.big", "name": "a", "source": "net.fsh"}]})",
       "\"big\""},
  };
#undef TW_ID
  StbPictureDecoder decoder;
  for (const Bad& c : cases) {
    // Each case overwrites the same file, next to the sources that the otherwise valid entries
    // refer to.
    writeText(dir / "m.json", c.json);
    ManifestResult manifest = loadPackageManifest(dir / "m.json", &decoder);
    // A refused manifest must yield no record at all, not a partly filled one.
    EXPECT_FALSE(manifest.record) << c.json;
    // Only a part of the message is compared, so its wording may change as long as it still names
    // the key or the reason.
    EXPECT_NE(manifest.error.find(c.expect), std::string::npos)
        << c.json << " -> " << manifest.error;
  }
  // A manifest that does not exist is refused in the same way, with an empty record.
  EXPECT_FALSE(loadPackageManifest(dir / "none.json", &decoder).record);
}

}  // namespace
}  // namespace tw
