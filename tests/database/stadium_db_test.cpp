/*
 * Checks how a stadium's name and properties are written into the game's databases, working from
 * single bytes up to whole files. The name tests compare an in-memory language database before and
 * after a change, since a name of another length resizes its record and shifts the offsets behind
 * it. The property tests do the same for an eight-byte record in the main database, whose size
 * stays fixed. The fixture at the end builds a temporary game folder and sends the same image
 * functions through the file update layer, where missing files, letter case and a refused rename
 * come into play. Failing updates are expected to leave image and file exactly as they were.
 */
#include "database/stadium_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "database/db_file.h"
#include "database/sample_db.h"
#include "platform/fault_seam.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "support/temp_dir.h"

namespace tw {
namespace {

using test::TempDir;

// The result of ReadLong is unwrapped without a check, so the offset must lie inside the image.
std::int32_t longAt(ByteSpan image, std::int64_t offset) {
  return ReadLong(image, offset).value();
}
std::int64_t entryCount(ByteSpan image) {
  return longAt(image, kLanguageDbCountOffset);
}
// The index starts at byte 56 and holds eight bytes per entry: the key at 56 + 8 * i, the record
// offset four bytes later. Entry 4872, the usual place of the stadium name, therefore has its key
// at byte 39032 and its offset at 39036.
std::int64_t offsetOfEntry(ByteSpan image, std::int64_t i) {
  return longAt(image, 60 + 8 * i);
}
// Offset of the record that the stadium-name entry at index position `entry` points at.
std::int64_t nameRecordOf(ByteSpan image, std::int64_t entry) {
  return offsetOfEntry(image, entry);
}

Bytes bytesOf(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// ---- Encoding ----

TEST(EncodeStadiumNameTest, ByteExactForms) {
  // `text` is the name as stored, after re-encoding. `bodyLength` adds the zero padding that
  // brings it to a multiple of four: 5 bytes take 8, 97 take 100, and an empty name takes none.
  struct Case {
    std::string name;
    Bytes text;
    std::size_t bodyLength;
  };
  const Case cases[] = {
      {"Stadion", bytesOf("Stadion"), 8},    // L = 7: one byte of padding
      {"Stadions", bytesOf("Stadions"), 8},  // L = 8: none
      {"", {}, 0},
      {"Caf\xC3\xA9", {'C', 'a', 'f', 0xC3, 0xA9}, 8},                // é
      {"\xE2\x82\xAC", {0xE2, 0x82, 0xAC}, 4},                        // €
      {"\xF0\x9F\x98\x80", {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}, 8},  // U+1F600 as two surrogates
      {"A\xE9", {'A', 0xC3, 0xA9}, 4},  // not UTF-8: the byte is read as Windows-1252 é
      {std::string(97, 'a'), bytesOf(std::string(97, 'a')), 100},
      {std::string(98, 'a') + "\xC3\xA9", bytesOf(std::string(98, 'a') + "\xC3\xA9"), 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto enc = encodeStadiumName(c.name);
    ASSERT_TRUE(enc);
    // The length counts stored bytes, neither characters nor padding: "Café" gives 5 although its
    // body is 8 bytes long.
    EXPECT_EQ(enc->textLength, std::int32_t(c.text.size()));
    ASSERT_EQ(enc->body.size(), c.bodyLength);
    EXPECT_EQ(Bytes(enc->body.begin(), enc->body.begin() + std::ptrdiff_t(c.text.size())), c.text);
    for (std::size_t i = c.text.size(); i < c.bodyLength; ++i) EXPECT_EQ(enc->body[i], 0);
  }
  // The limit is 100 stored bytes. The next two names have only 100 and 99 characters, but their
  // last character takes two or three bytes and carries them to 101.
  EXPECT_FALSE(encodeStadiumName(std::string(101, 'a')));
  EXPECT_FALSE(encodeStadiumName(std::string(99, 'a') + "\xC3\xA9"));      // 101 bytes
  EXPECT_FALSE(encodeStadiumName(std::string(98, 'a') + "\xE2\x82\xAC"));  // 101 bytes
}

// ---- Language database: record resize and index move ----

TEST(SetNameInImageTest, RecordIsRewrittenAndExactlyTheLaterOffsetsMove) {
  // A body of exactly 8 bytes is the base for the arithmetic below: the empty name gives a delta
  // of -8, the euro sign -4, the 16-character name +8 and the 97-character name +92.
  const std::string oldName = "Old Name";  // L = 8, body 8
  const std::string names[] = {
      "Stadion",
      "Stadions",
      "",
      "Caf\xC3\xA9",
      "\xE2\x82\xAC",
      "Sixteen chars!!!",  // body 16: the record grows by 8
      std::string(97, 'a'),
  };
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const Bytes before = makeSampleLanguageDb(oldName);
    Bytes image = before;
    // Taken from the old image but valid for both, because the name's record grows or shrinks in
    // place and only what follows it moves.
    const std::int64_t p = nameRecordOf(before, 4872);
    ASSERT_TRUE(setNameInImage(image, name));

    const auto enc = *encodeStadiumName(name);
    const std::int64_t delta = std::int64_t(enc.body.size()) - 8;
    ASSERT_EQ(std::int64_t(image.size()), std::int64_t(before.size()) + delta);
    // A record is a four-byte length followed by the padded body, hence the body at p + 4.
    EXPECT_EQ(longAt(image, p), enc.textLength);
    EXPECT_TRUE(std::equal(enc.body.begin(), enc.body.end(), image.begin() + p + 4));
    // Everything before the record body except the moved offsets, and everything after it.
    const std::int64_t n = entryCount(before);
    int moved = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const std::int64_t old = offsetOfEntry(before, i);
      const std::int64_t now = offsetOfEntry(image, i);
      // The comparison is strict: the name's own entry has old == p and must keep its offset.
      EXPECT_EQ(now, old > p ? old + delta : old) << "entry " << i;
      moved += old > p;
      EXPECT_EQ(longAt(image, 56 + 8 * i), longAt(before, 56 + 8 * i));
    }
    // The sample lays its records out in index order, so the entries after 4872 are the ones that
    // move: n - 1 - 4872 of them. This also proves that the loop above saw offsets of both kinds.
    EXPECT_EQ(moved, n - 4873);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 56, image.begin()));
    EXPECT_TRUE(
        std::equal(before.begin() + 56 + 8 * n, before.begin() + p, image.begin() + 56 + 8 * n));
    // The old record ended at p + 12, four bytes of length and eight of body. The tail from there
    // on must follow the new body unchanged.
    EXPECT_TRUE(std::equal(before.begin() + p + 12, before.end(),
                           image.begin() + p + 4 + std::int64_t(enc.body.size())));
    EXPECT_EQ(readStadiumName(image), name);
    // Every other string still reads the same through its moved offset.
    for (std::int64_t i : {std::int64_t(0), std::int64_t(4871), std::int64_t(4873), n - 1}) {
      const std::int64_t at = offsetOfEntry(image, i);
      const std::string expect = "String " + std::to_string(i);
      ASSERT_EQ(longAt(image, at), std::int32_t(expect.size()));
      EXPECT_EQ(
          std::string(image.begin() + at + 4, image.begin() + at + 4 + std::int64_t(expect.size())),
          expect);
    }
  }
}

// "Stadion" needs one byte of padding and "Arena 12" none, so the text length changes from 7 to 8
// while the record keeps its size and no offset may move.
TEST(SetNameInImageTest, SameBodyLengthKeepsSizeAndOffsets) {
  const Bytes before = makeSampleLanguageDb("Stadion");  // body 8
  Bytes image = before;
  ASSERT_TRUE(setNameInImage(image, "Arena 12"));  // body 8
  ASSERT_EQ(image.size(), before.size());
  for (std::int64_t i = 0; i < entryCount(before); ++i)
    EXPECT_EQ(offsetOfEntry(image, i), offsetOfEntry(before, i));
  EXPECT_EQ(readStadiumName(image), "Arena 12");
  // Applying the same name again changes nothing.
  Bytes again = image;
  ASSERT_TRUE(setNameInImage(again, "Arena 12"));
  EXPECT_EQ(again, image);
}

// With the name at entry 4950, byte 39032 belongs to an ordinary entry, and the key has to be
// searched for through the index.
TEST(SetNameInImageTest, EntryIsFoundByScanWhenTheUsualPlaceHoldsAnotherKey) {
  Bytes image = makeSampleLanguageDb("Old", {.entryCount = 5000, .nameEntry = 4950});
  ASSERT_NE(longAt(image, kStadiumNameEntryOffset), StadiumNameKey);
  // A second entry carrying the key later in the index: the first one found wins.
  ASSERT_TRUE(WriteLong(image, 56 + 8 * 4990, StadiumNameKey));
  const Bytes before = image;
  ASSERT_TRUE(setNameInImage(image, "Scanned Arena"));
  EXPECT_EQ(readStadiumName(image), "Scanned Arena");
  const std::int64_t p = offsetOfEntry(before, 4950);
  EXPECT_EQ(longAt(image, p), 13);
  // The later entry's record ("String 4990") moved but was not rewritten.
  const std::int64_t later = offsetOfEntry(image, 4990);
  // "Old" takes a 4-byte body and "Scanned Arena", 13 bytes long, takes 16, so later records shift
  // by 12.
  EXPECT_EQ(later, offsetOfEntry(before, 4990) + 12);  // body 4 -> 16
  EXPECT_EQ(std::string(image.begin() + later + 4, image.begin() + later + 15), "String 4990");
}

// Entry 10 also carries the key here. A plain scan from the start would stop there and overwrite
// "String 10"; byte 39032 has to be tried before scanning.
TEST(SetNameInImageTest, UsualPlaceIsPreferredOverAnEarlierMatch) {
  Bytes image = makeSampleLanguageDb("Old");
  ASSERT_TRUE(WriteLong(image, 56 + 8 * 10, StadiumNameKey));
  const std::int64_t early = offsetOfEntry(image, 10);
  ASSERT_TRUE(setNameInImage(image, "Usual"));
  EXPECT_EQ(std::string(image.begin() + early + 4, image.begin() + early + 13), "String 10");
  EXPECT_EQ(longAt(image, offsetOfEntry(image, 4872)), 5);
}

TEST(SetNameInImageTest, KeyLookalikeBeyondTheIndexIsNotTakenForAnEntry) {
  // A small index whose string data happens to hold the key at byte 39032.
  Bytes image = makeSampleLanguageDb("Old", {.entryCount = 3, .nameEntry = 1});
  // The file must reach byte 39032 for the lookalike to exist; the same small database without
  // this growth is refused as too short in the next test.
  image.resize(40000, 0x77);
  ASSERT_TRUE(WriteLong(image, kStadiumNameEntryOffset, StadiumNameKey));
  ASSERT_TRUE(WriteLong(image, kStadiumNameEntryOffset + 4, 56));  // would point into the index
  ASSERT_TRUE(setNameInImage(image, "Real"));
  EXPECT_EQ(readStadiumName(image), "Real");
  // The fixed position is still right after the update because "Old" and "Real" both take a 4-byte
  // body, so nothing in the file moved.
  EXPECT_EQ(longAt(image, kStadiumNameEntryOffset), StadiumNameKey);  // lookalike left alone
}

TEST(SetNameInImageTest, UnusableDatabasesFailAndStayUntouched) {
  struct Case {
    const char* what;
    Bytes image;
    std::string name = "New";
  };
  auto sample = [] { return makeSampleLanguageDb("Old Name"); };
  // Gives a fresh sample with one four-byte figure replaced, so that each case built with it has a
  // single defect.
  auto with = [&](std::int64_t offset, std::int32_t value) {
    Bytes b = sample();
    WriteLong(b, offset, value);
    return b;
  };
  // The record's offset is also the position of its length field, which the three length cases
  // overwrite. The last of them uses size - p: the body starts at p + 4, so it would end four
  // bytes past the file.
  const std::int64_t p = nameRecordOf(sample(), 4872);
  std::vector<Case> cases = {
      {"too short for byte 39032", makeSampleLanguageDb("Old", {.entryCount = 3, .nameEntry = 1})},
      {"no entry carries the key",
       makeSampleLanguageDb("Old", {.entryCount = 4900, .nameEntry = -1})},
      {"no entries at all", with(kLanguageDbCountOffset, 0)},
      {"count beyond the file", with(kLanguageDbCountOffset, 0x7FFFFFFF)},
      {"negative count", with(kLanguageDbCountOffset, -1)},
      {"record offset beyond the file", with(kStadiumNameEntryOffset + 4, 0x7FFFFF00)},
      {"record offset negative", with(kStadiumNameEntryOffset + 4, -8)},
      {"record offset inside the index", with(kStadiumNameEntryOffset + 4, 100)},
      {"record length beyond the file", with(p, 0x7FFFFFF0)},
      {"record length negative", with(p, -4)},
      {"record length just past the end", with(p, std::int32_t(sample().size() - std::size_t(p)))},
      {"empty image", {}},
  };
  // A 101-byte name fails on a sound database too.
  cases.push_back({"name too long", sample(), std::string(101, 'x')});
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = c.image;
    EXPECT_FALSE(setNameInImage(c.image, c.name));
    EXPECT_EQ(c.image, before);
    // Cases that keep the default name have a defective database, so reading must fail too. The
    // case with the 101-byte name is left out because its database is sound and still reads "Old
    // Name".
    if (c.name == "New") {
      EXPECT_FALSE(readStadiumName(c.image));
    }
  }
}

// There is no fixed expectation per round, only a rule: a successful update must read back the new
// name, and a failed one must leave the image as it was.
TEST(SetNameInImageTest, CorruptedStructureIsEitherHandledOrLeftUntouched) {
  // Overwrite the figures the update relies on with hostile values, a few at a time.
  const Bytes sound = makeSampleLanguageDb("Old Name", {.entryCount = 4880});
  const std::int64_t p = nameRecordOf(sound, 4872);
  // The count, the name entry's key and offset, its record length, the first entry's key and
  // offset, and the offset of the last of the 4880 entries.
  const std::int64_t places[] = {
      kLanguageDbCountOffset, kStadiumNameEntryOffset, kStadiumNameEntryOffset + 4, p, 56, 60,
      60 + 8 * 4879};
  // Besides extremes, these are near misses: 4873 is the smallest count that still includes entry
  // 4872, p + 1 is an unaligned record, and size - 4 leaves room for a length field but no body.
  const std::int32_t values[] = {0,
                                 -1,
                                 1,
                                 3,
                                 4880,
                                 4873,
                                 0x7FFFFFFF,
                                 std::int32_t(0x80000000),
                                 StadiumNameKey,
                                 std::int32_t(p),
                                 std::int32_t(p) + 1,
                                 std::int32_t(sound.size()) - 4,
                                 std::int32_t(sound.size())};
  int accepted = 0;
  std::uint32_t seed = 12345;
  // The fixed seed makes a failing round repeatable. The low bits of such a generator have short
  // periods, so the top 24 bits are used.
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
  for (int round = 0; round < 400; ++round) {
    Bytes image = sound;
    // Three draws may hit the same place, in which case the last write stands.
    for (int k = 0; k < 3; ++k)
      WriteLong(image, places[next() % std::size(places)], values[next() % std::size(values)]);
    const Bytes before = image;
    // Alternates between shrinking the 8-byte body to nothing and growing it to 20 bytes, so
    // offsets are moved both ways.
    const std::string name = round % 2 ? "Grown stadium name" : "";
    if (setNameInImage(image, name)) {
      ++accepted;
      EXPECT_EQ(readStadiumName(image), name) << round;
    } else {
      EXPECT_EQ(image, before) << round;
    }
  }
  // Both outcomes must have been exercised for the check to mean anything.
  EXPECT_GT(accepted, 0);
  // All 400 rounds succeeding would mean that the refusal branch was never checked.
  EXPECT_LT(accepted, 400);
}

// ---- Main database: property record ----

TEST(PropertyRecordTest, ByteExactRecords) {
  // The eight bytes form one big-endian bit string: 18 bits of capacity, 18 of home team, 2 zero
  // bits, 11 of year and 15 zero bits. For 50000, 1, 2004 the capacity fills the start of 30 D4 00
  // 00, the team's low four bits are the 1 in 13, and 2004 << 15 gives 3 EA 00 00. Too large
  // values lose their high bits (300000 - 262144 = 37856), while negative ones become 0.
  struct Case {
    std::int32_t capacity, homeTeam, year;
    std::array<std::uint8_t, 8> bytes;
    StadiumProperties readBack;
  };
  const Case cases[] = {
      {50000, 1, 2004, {0x30, 0xD4, 0x00, 0x00, 0x13, 0xEA, 0x00, 0x00}, {50000, 1, 2004}},
      {300000, 0, 0, {0x24, 0xF8, 0, 0, 0, 0, 0, 0}, {37856, 0, 0}},  // low 18 bits kept
      {-5, -1, -2004, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {262143,
       262143,
       2047,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0x80, 0x00},
       {262143, 262143, 2047}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    // Mind the order: the functions take the home team first and then the capacity, while
    // StadiumProperties lists the capacity first. Both are integers, so a swap compiles silently.
    EXPECT_EQ(packStadiumProperties(c.homeTeam, c.capacity, c.year), c.bytes);
    // The second argument is the base offset stored in the file. The record lies 112 bytes behind
    // it, here at 412 to 419.
    Bytes db = makeSampleMainDb({}, 300);
    // Unused bits set beforehand must come out as 0: the record is written whole.
    std::fill(db.begin() + 412, db.begin() + 420, 0xFF);
    const Bytes before = db;
    ASSERT_TRUE(setPropertiesInImage(db, c.homeTeam, c.capacity, c.year));
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), db.begin() + 412));
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 412, db.begin()));
    EXPECT_TRUE(std::equal(before.begin() + 420, before.end(), db.begin() + 420));
    EXPECT_EQ(readStadiumProperties(db), c.readBack);
  }
}

TEST(PropertyRecordTest, BaseOffsetOutsideTheFileFails) {
  // With -1 and -112 the sum of base and 112 still falls inside the file, at 111 and 0, so the
  // base itself must be checked for its sign. 0x7FFFFFFF would overflow if 112 were added in 32
  // bits.
  for (std::int32_t base : {-1, -112, 0x7FFFFFFF, 200}) {  // 200 + 120 > 64 + 120 + 64
    SCOPED_TRACE(base);
    Bytes db = makeSampleMainDb({1, 2, 3}, 0);
    // Shows that the database reads properly first, so the failures below come from the base
    // offset alone.
    ASSERT_EQ(readStadiumProperties(db), (StadiumProperties{1, 2, 3}));
    WriteLong(db, kMainDbBaseOffset, base);
    const Bytes before = db;
    EXPECT_FALSE(setPropertiesInImage(db, 1, 1, 1));
    EXPECT_EQ(db, before);
    EXPECT_FALSE(readStadiumProperties(db));
  }
}

// ---- Game folder ----

class GameFolderTest : public ::testing::Test {
 protected:
  std::filesystem::path languageDb(std::string_view code) const {
    return dir_.path() / "data" / "cmn" / "fe" / (std::string(code) + ".db");
  }
  std::filesystem::path mainDb() const { return dir_.path() / "data" / "cmn" / "fifa.db"; }
  // Each test gets its own folder with identical language databases, which lets a test compare
  // them all with a single copy.
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "data" / "cmn" / "fe");
    for (auto code : LanguageCodes)
      ASSERT_TRUE(fs::writeFileAtomic(languageDb(code), makeSampleLanguageDb("Old Name")));
    ASSERT_TRUE(fs::writeFileAtomic(mainDb(), makeSampleMainDb({40000, 7, 1990})));
  }
  // A file that can't be read gives empty bytes instead of an error, so tests about a missing file
  // ask for its existence separately.
  Bytes read(const std::filesystem::path& p) const { return fs::readFile(p).valueOr(Bytes{}); }
  // The name into every language database, and the properties into the main one, as an
  // installation writes them.
  bool setName(std::string_view name) const {
    return updateLanguageDatabases(dir_.path(), [name](std::string_view, Bytes& image) {
      return setNameInImage(image, name);
    });
  }
  // The path is resolved first, and a database that isn't found makes the call fail before any
  // update is tried.
  bool setProperties(const StadiumProperties& p) const {
    auto path = resolveGamePath(dir_.path(), kMainDbName);
    return path && updateDatabaseFile(*path, [&](Bytes& image) {
             return setPropertiesInImage(image, p.homeTeamId, p.capacity, p.yearBuilt);
           });
  }

  TempDir dir_;
};

TEST_F(GameFolderTest, NameGoesIntoAllTwelveLanguages) {
  EXPECT_TRUE(setName("Stade de l'\xC3\x89t\xC3\xA9 \xE2\x82\xAC"));
  for (auto code : LanguageCodes)
    EXPECT_EQ(readStadiumName(read(languageDb(code))), "Stade de l'\xC3\x89t\xC3\xA9 \xE2\x82\xAC")
        << code;
}

// The result covers all languages together: false means at least one failed, not that nothing was
// written. The missing database must not be created either.
TEST_F(GameFolderTest, OneMissingLanguageFailsTheCallButNotTheOthers) {
  std::filesystem::remove(languageDb("ita"));
  EXPECT_FALSE(setName("Arena"));
  EXPECT_FALSE(std::filesystem::exists(languageDb("ita")));
  for (auto code : LanguageCodes)
    if (code != "ita") {
      EXPECT_EQ(readStadiumName(read(languageDb(code))), "Arena") << code;
    }
}

TEST_F(GameFolderTest, TooLongNameChangesNoLanguage) {
  const Bytes before = read(languageDb("eng"));
  EXPECT_FALSE(setName(std::string(101, 'x')));
  for (auto code : LanguageCodes) EXPECT_EQ(read(languageDb(code)), before) << code;
}

TEST_F(GameFolderTest, GameFileNamesMatchWithoutRegardToCase) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a case-sensitive file system; Windows (and Wine) match names without "
                  "case themselves and do not rename eng.db to ENG.DB";
#endif
  // Only the English database gets the other spelling. setName returns true only if every language
  // was updated, so success already shows that this file was found.
  std::filesystem::rename(languageDb("eng"), dir_.path() / "data" / "cmn" / "fe" / "ENG.DB");
  EXPECT_TRUE(setName("Arena"));
  EXPECT_EQ(readStadiumName(read(dir_.path() / "data" / "cmn" / "fe" / "ENG.DB")), "Arena");
  // No second file beside it under the lower-case name (asked of the listing, since on Windows
  // the name "eng.db" finds "ENG.DB" itself).
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path() / "data" / "cmn" / "fe"))
    names.push_back(e.path().filename().string());
  EXPECT_NE(std::find(names.begin(), names.end(), "ENG.DB"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "eng.db"), names.end());
}

TEST_F(GameFolderTest, PropertiesGoIntoTheMainDatabase) {
  const Bytes before = read(mainDb());
  EXPECT_TRUE(setProperties({50000, 1, 2004}));
  const Bytes after = read(mainDb());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(readStadiumProperties(after), (StadiumProperties{50000, 1, 2004}));
  // A missing main database must give a failure and not a new file.
  std::filesystem::remove(mainDb());
  EXPECT_FALSE(setProperties({50000, 1, 2004}));
  EXPECT_FALSE(std::filesystem::exists(mainDb()));
}

TEST_F(GameFolderTest, RefusedRenameLeavesTheDatabaseByteIdentical) {
  const Bytes before = read(languageDb("eng"));
  const Bytes mainBefore = read(mainDb());
  // Makes every rename fail while other file operations go on, so the update breaks at the step
  // that would put the new content in place.
  fs::setFaultHook([](fs::FileOp op, const fs::Path&) { return op == fs::FileOp::Rename; });
  const bool nameOk = updateDatabaseFile(languageDb("eng"), [](Bytes& image) {
    return setNameInImage(image, "A much longer stadium name");
  });
  const bool propsOk = setProperties({50000, 1, 2004});
  // The hook is shared state that would reach later file operations and tests. Both results are
  // kept in variables so that it is removed before anything is checked.
  fs::setFaultHook({});
  EXPECT_FALSE(nameOk);
  EXPECT_FALSE(propsOk);
  EXPECT_EQ(read(languageDb("eng")), before);
  EXPECT_EQ(read(mainDb()), mainBefore);
  int files = 0;
  for ([[maybe_unused]] const auto& e :
       std::filesystem::directory_iterator(dir_.path() / "data" / "cmn" / "fe"))
    ++files;
  // One file per language: a failed update must not leave a temporary file beside the databases.
  EXPECT_EQ(files, 12);
  // With the hook gone the same update goes through.
  EXPECT_TRUE(updateDatabaseFile(languageDb("eng"), [](Bytes& image) {
    return setNameInImage(image, "A much longer stadium name");
  }));
}

}  // namespace
}  // namespace tw
