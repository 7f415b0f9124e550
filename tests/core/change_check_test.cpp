// The check before the first change: hostile packages, damaged game files and archives at the
// format's size limit are refused by the installation, the switch, the uninstall and the plan
// with nothing changed; and what passes it gets through whole, archives beyond 2 GiB included.
#include "core/inspection/change_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/inspection/plan.h"
#include "core/inspection/verify.h"
#include "core/library/library.h"
#include "core/operations/base_install.h"
#include "core/operations/install.h"
#include "core/operations/uninstall.h"
#include "core/program/settings.h"
#include "core/state/operation_record.h"
#include "core/use_cases/replace_stadium.h"
#include "platform/byte_reader.h"
#include "support/game_fixture.h"
#include "support/package_records.h"

namespace tw::test {
namespace {

namespace stdfs = std::filesystem;

// A stadium that writes an archive entry the restore of A leaves alone (a compressed one, read
// by the backup first) and an entry A wrote.
StadiumEntryRef packageA() {
  return makePackage("Arena A", 100, 1,
                     {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(5000, 20)},
                      {"", "data\\loose\\net.fsh", pattern(900, 23)}});
}
StadiumEntryRef packageB() {
  return makePackage("Bowl B", 200, 2,
                     {{"data\\sceneassets\\stadium.big", "stad_2.rx2", pattern(700, 30)},
                      {"data\\fe\\art.big", "logo.fsh", pattern(2000, 31)}});
}

// A game with the base package, A and extra in the library, scanned (the base installed).
struct Library {
  explicit Library(const std::vector<StadiumEntryRef>& extra = {}) {
    savePackageOrFail(g.appDir / "packages" / "base.sti", *sandboxBasePackage());
    savePackageOrFail(g.appDir / "packages" / "a.sti", *packageA());
    savePackageOrFail(g.appDir / "packages" / "b.sti", *packageB());
    for (size_t i = 0; i < extra.size(); ++i)
      savePackageOrFail(g.appDir / "packages" / ("x" + std::to_string(i) + ".sti"), *extra[i]);
    ScanLibrary(*g.app);
    EXPECT_EQ(prepareBasePackage(*g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  }
  StadiumEntryRef find(const std::string& name) {
    for (auto& s : g.app->library.Stadiums)
      if (s->Name == name) return s;
    ADD_FAILURE() << "no stadium " << name;
    return nullptr;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& m : g.host.messages) out.push_back(m.text.substr(0, m.text.find(':')));
    return out;
  }
  bool shown(const std::string& key) const {
    const auto k = keys();
    return std::find(k.begin(), k.end(), key) != k.end();
  }
  GameFixture g;
};

bool refusedWith(const std::vector<Refusal>& refusals, const std::string& key) {
  return std::any_of(refusals.begin(), refusals.end(),
                     [&](const Refusal& r) { return r.key == key; });
}

// Installs chosen and expects the check to refuse it with key, nothing changed, and the plan
// saying the same.
// Every file of the game with its bytes; of a sparse archive of gigabytes, its size and the
// bytes of its header and index.
std::map<std::string, Bytes> gameFiles(const GameFixture& g) {
  constexpr uint64_t kWhole = 64ull << 20;
  std::map<std::string, Bytes> out;
  for (const auto& item : stdfs::recursive_directory_iterator(g.game)) {
    if (!item.is_regular_file()) continue;
    const auto rel = stdfs::relative(item.path(), g.game).generic_string();
    if (item.file_size() <= kWhole) {
      out[rel] = *fs::readFile(item.path());
      continue;
    }
    Bytes head(65536);
    std::ifstream in(item.path(), std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
    head.resize(size_t(in.gcount()));
    const std::string size = std::to_string(item.file_size());
    head.insert(head.end(), size.begin(), size.end());
    out[rel] = std::move(head);
  }
  return out;
}

void expectRefused(Library& lib, const StadiumEntryRef& chosen, const std::string& key) {
  ASSERT_TRUE(chosen);
  const auto game = gameFiles(lib.g);
  const auto backup = fs::readFile(lib.g.app->paths.BackupPath);
  const auto ids = loadCurrentStadiumIds(*lib.g.app);
  const PlanResult planned = planInstall(*lib.g.app, *chosen);
  EXPECT_TRUE(refusedWith(planned.refusals, key)) << "plan";
  lib.g.host.messages.clear();
  EXPECT_NE(InstallStadium(*lib.g.app, *chosen), InstallResult::Done);
  EXPECT_TRUE(lib.shown(key)) << ::testing::PrintToString(lib.keys());
  EXPECT_TRUE(gameFiles(lib.g) == game) << "the game changed";
  EXPECT_EQ(fs::readFile(lib.g.app->paths.BackupPath), backup);
  EXPECT_EQ(loadCurrentStadiumIds(*lib.g.app).h1, ids.h1);
  EXPECT_FALSE(fs::fileExists(pendingRecordPath(*lib.g.app)));
}

struct HostileCase {
  const char* name;
  std::function<StadiumEntryRef()> package;
  const char* refusal;
  bool byScriptAlone;  // checkPackageScript (the add path) finds it without a game
};

std::vector<HostileCase> hostileCases() {
  auto loose = [](std::string file) {
    return [file] { return makePackage("Hostile", 300, 3, {{"", file, pattern(64, 40)}}); };
  };
  return {
      {"the FAT index as a loose file", loose("data\\fifa.fat"), "CHECK_PROGRAMFILE", true},
      {"the main database in other case and separators", loose("DATA/Cmn/FIFA.db"),
       "CHECK_PROGRAMFILE", true},
      {"a language database through . and ..", loose("data\\x\\..\\cmn\\fe\\.\\eng.db"),
       "CHECK_PROGRAMFILE", true},
      {"a loose file that is an archive the script writes into",
       [] {
         return makePackage("Hostile", 300, 3,
                            {{"data\\sceneassets\\stadium.big", "stad_1.rx2", pattern(64, 41)},
                             {"", "Data\\SceneAssets\\Stadium.big", pattern(64, 42)}});
       },
       "CHECK_PROGRAMFILE", true},
      {"the FAT index as an archive",
       [] {
         return makePackage("Hostile", 300, 3, {{"data\\fifa.fat", "x", pattern(64, 43)}});
       },
       "CHECK_PROGRAMFILE", true},
      {"a 32,000-character loose name", loose("data\\" + std::string(32000, 'n')),
       "CHECK_NAMETOOLONG", true},
      {"a 3,000-deep loose name",
       [] {
         std::string deep;
         for (int i = 0; i < 3000; ++i) deep += "d\\";
         return makePackage("Hostile", 300, 3, {{"", deep + "f.dat", pattern(64, 44)}});
       },
       "CHECK_NAMETOOLONG", true},
      {"a 32,000-character archive name",
       [] {
         return makePackage("Hostile", 300, 3,
                            {{"data\\" + std::string(32000, 'a') + ".big", "x", pattern(64, 45)}});
       },
       "CHECK_NAMETOOLONG", true},
      {"a folder as an archive",
       [] {
         return makePackage("Hostile", 300, 3,
                            {{"data\\sceneassets", "stad_1.rx2", pattern(64, 46)}});
       },
       "CHECK_NOTANARCHIVE", false},
      {"a folder as a loose file", loose("data\\loose"), "CHECK_NOTAFILE", false},
      {"a 32,767-byte stadium name",
       [] {
         auto e = makePackage("Hostile", 300, 3, {{"", "data\\loose\\h.dat", pattern(64, 47)}});
         e->Name = std::string(32767, 'N');
         return e;
       },
       "CHECK_STADIUMNAME", false},
  };
}

TEST(ChangeCheck, HostilePackagesAreRefusedBeforeAnyChangeFirstInstallAndSwitch) {
  for (const HostileCase& c : hostileCases()) {
    SCOPED_TRACE(c.name);
    Library lib({c.package()});
    StadiumEntryRef hostile;
    for (auto& s : lib.g.app->library.Stadiums)
      if (s->UniqueD1 == 300) hostile = s;
    ASSERT_TRUE(hostile) << "the library did not take it";
    EXPECT_EQ(refusedWith(checkPackageScript(*lib.g.app, *hostile), c.refusal), c.byScriptAlone);
    {
      SCOPED_TRACE("first install");
      expectRefused(lib, hostile, c.refusal);
    }
    ASSERT_EQ(InstallStadium(*lib.g.app, *lib.find("Arena A")), InstallResult::Done);
    {
      SCOPED_TRACE("switch from A");
      expectRefused(lib, hostile, c.refusal);
    }
  }
}

// What the script alone shows cannot be installed anywhere is refused by add already: the library
// does not take a package it could never install.
TEST(ChangeCheck, AddRefusesWhatTheScriptAloneShowsCannotBeInstalled) {
  for (const HostileCase& c : hostileCases()) {
    if (!c.byScriptAlone) continue;
    SCOPED_TRACE(c.name);
    Library lib;
    const stdfs::path source = lib.g.dir.path() / "hostile.sti";
    savePackageOrFail(source, *c.package());
    std::set<stdfs::path> before;
    for (const auto& item : stdfs::directory_iterator(lib.g.appDir / "packages"))
      before.insert(item.path());
    lib.g.host.messages.clear();
    EXPECT_EQ(addPackageToLibrary(*lib.g.app, source).result, AddResult::NotValid);
    EXPECT_TRUE(lib.shown(c.refusal)) << ::testing::PrintToString(lib.keys());
    std::set<stdfs::path> after;
    for (const auto& item : stdfs::directory_iterator(lib.g.appDir / "packages"))
      after.insert(item.path());
    EXPECT_EQ(after, before);
  }
}

TEST(ChangeCheck, TheProgramsOwnFilesInsideTheGameFolderAreRefused) {
  Library lib({makePackage("Hostile", 300, 3, {{"", "data\\Backup.STB", pattern(64, 48)}})});
  // A portable set-up kept inside the game folder.
  lib.g.app->paths.BackupPath = lib.g.game / "data" / "backup.stb";
  expectRefused(lib, lib.find("Hostile"), "CHECK_PROGRAMFILE");
}

// The settings hold which stadium is current: an installation that could not write them at its
// end would leave the game holding a stadium nobody knows of.
TEST(ChangeCheck, SettingsThatCannotBeReadOrWrittenAreRefused) {
  Library lib;
  ASSERT_EQ(InstallStadium(*lib.g.app, *lib.find("Arena A")), InstallResult::Done);
  const stdfs::path settings = lib.g.app->settings().location();
  stdfs::remove(settings);
  stdfs::create_directory(settings);
  expectRefused(lib, lib.find("Bowl B"), "CHECK_SETTINGS");
}

// Offsets of the BIG header fields and of the first index record.
constexpr size_t kCountField = 8;
constexpr size_t kFirstOffsetField = 16;
constexpr size_t kFirstLengthField = 20;

void storeBe32(Bytes& b, size_t at, uint32_t v) {
  storeU32be(b.data() + at, v);
}

struct DamageCase {
  const char* name;
  const char* file;  // relative to the game folder
  std::function<void(const stdfs::path&)> damage;
  const char* refusal;
};

void editFile(const stdfs::path& p, const std::function<void(Bytes&)>& edit) {
  Bytes b = *fs::readFile(p);
  edit(b);
  ASSERT_TRUE(fs::writeFileAtomic(p, b));
}

std::vector<DamageCase> damageCases() {
  auto edit = [](std::function<void(Bytes&)> f) {
    return [f](const stdfs::path& p) { editFile(p, f); };
  };
  const char* stadium = "data/sceneassets/stadium.big";
  return {
      {"archive truncated to 16 bytes", stadium, edit([](Bytes& b) { b.resize(16); }),
       "CHECK_ARCHIVEDAMAGED"},
      {"archive with a bad count", stadium,
       edit([](Bytes& b) { storeBe32(b, kCountField, 0xFFFFFFF0u); }), "CHECK_ARCHIVEDAMAGED"},
      {"archive with a bad offset", stadium,
       edit([](Bytes& b) { storeBe32(b, kFirstOffsetField, 0xFFFFFF00u); }),
       "CHECK_ARCHIVEDAMAGED"},
      {"archive with a bad length", stadium,
       edit([](Bytes& b) { storeBe32(b, kFirstLengthField, 0x7FFFFFF0u); }),
       "CHECK_ARCHIVEDAMAGED"},
      {"archive with a bad magic", stadium, edit([](Bytes& b) { b[0] = 'X'; }),
       "CHECK_ARCHIVEDAMAGED"},
      {"archive missing", stadium, [](const stdfs::path& p) { stdfs::remove(p); },
       "CHECK_NOTANARCHIVE"},
      {"a folder in the archive's place", stadium,
       [](const stdfs::path& p) {
         stdfs::remove(p);
         stdfs::create_directory(p);
       },
       "CHECK_NOTANARCHIVE"},
      {"a 10FB entry that will be read, damaged", "data/fe/art.big",
       [](const stdfs::path& p) {
         CBig big;
         ASSERT_TRUE(big.OpenBig(p, CBig::Access::ReadOnly));
         const BigEntry e = big.entries()[size_t(big.EntryByName("logo.fsh"))];
         EXPECT_TRUE(big.CloseBig());
         // The stream runs out long before the size its header declares.
         editFile(p, [&](Bytes& b) {
           for (int64_t i = 5; i < e.dataLength; ++i) b[size_t(e.dataOffset + i)] = 0xFC;
         });
         ASSERT_FALSE(archiveEntry(p, "logo.fsh")) << "the damage must be one reading finds";
       },
       "CHECK_ENTRYDAMAGED"},
      {"fifa.db truncated", "data/cmn/fifa.db", edit([](Bytes& b) { b.resize(b.size() / 3); }),
       "CHECK_DATABASEDAMAGED"},
      {"eng.db garbage", "data/cmn/fe/eng.db",
       edit([](Bytes& b) { std::fill(b.begin(), b.end(), uint8_t(0xA5)); }),
       "CHECK_DATABASEDAMAGED"},
      {"eng.db truncated", "data/cmn/fe/eng.db", edit([](Bytes& b) { b.resize(40000); }),
       "CHECK_DATABASEDAMAGED"},
      {"FAT index with a bad magic", "data/fifa.fat", edit([](Bytes& b) { b[0] = 'X'; }),
       "CHECK_INDEXDAMAGED"},
  };
}

TEST(ChangeCheck, DamagedGameFilesStopTheSwitchAndTheUninstallBeforeAnyChange) {
  for (const DamageCase& c : damageCases()) {
    SCOPED_TRACE(c.name);
    Library lib;
    ASSERT_EQ(InstallStadium(*lib.g.app, *lib.find("Arena A")), InstallResult::Done);
    c.damage(lib.g.path(c.file));
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    if (std::string(c.refusal) != "CHECK_ENTRYDAMAGED") {  // an entry only B's backup reads
      const VerifyReport verified = verifyInstalled(*lib.g.app);
      EXPECT_TRUE(refusedWith(verified.refusals, c.refusal)) << "verify";
      EXPECT_TRUE(verified.drift()) << "verify";
    }
    {
      SCOPED_TRACE("switch A -> B");
      expectRefused(lib, lib.find("Bowl B"), c.refusal);
    }
    // The message names the damaged file itself.
    bool named = false;
    const std::string wanted = std::string(c.refusal) + ": " + lib.g.path(c.file).string();
    for (const auto& m : lib.g.host.messages)
      if (m.text.rfind(wanted, 0) == 0) named = true;
    EXPECT_TRUE(named) << "the message names " << lib.g.path(c.file);
    if (std::string(c.refusal) == "CHECK_ENTRYDAMAGED") continue;  // the uninstall reads no entry
    SCOPED_TRACE("uninstall");
    const auto game = lib.g.snapshot();
    EXPECT_TRUE(!planUninstall(*lib.g.app).refusals.empty());
    lib.g.host.messages.clear();
    EXPECT_EQ(Uninstall(*lib.g.app), UninstallResult::Failed);
    EXPECT_TRUE(lib.shown(c.refusal)) << ::testing::PrintToString(lib.keys());
    EXPECT_TRUE(lib.g.snapshot() == game);
    EXPECT_TRUE(fs::fileExists(lib.g.app->paths.BackupPath));
  }
}

// A plain archive whose last entry lies at `at`, with an entry filling every byte between the
// small entries and it (so nothing moves into a gap), its bytes left as a hole of the file.
void writeSparseArchive(const stdfs::path& path, const std::vector<BigSourceEntry>& small,
                        const std::string& lastName, uint64_t at, uint64_t lastLength) {
  std::vector<BigSourceEntry> all = small;
  all.push_back({"filler.dat", Bytes(16, 0x22)});
  all.push_back({lastName, Bytes(16, 0x11)});
  Bytes image = buildBigImage(all);
  // Where the records of the two last entries lie, and where the small entries' data ends.
  ByteReader r(image);
  r.skip(16);
  size_t recordAt = 16;
  std::vector<size_t> records;
  uint64_t dataEnd = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    records.push_back(recordAt);
    const uint32_t offset = *r.u32be();
    const uint32_t length = *r.u32be();
    if (i + 2 < all.size()) dataEnd = std::max<uint64_t>(dataEnd, uint64_t(offset) + length);
    recordAt += 8 + r.cstring()->size() + 1;
  }
  const uint64_t fillerAt = (dataEnd + 15) / 16 * 16;
  storeBe32(image, records[all.size() - 2], uint32_t(fillerAt));
  storeBe32(image, records[all.size() - 2] + 4, uint32_t(at - fillerAt));
  storeBe32(image, records[all.size() - 1], uint32_t(at));
  storeBe32(image, records[all.size() - 1] + 4, uint32_t(lastLength));
  storeBe32(image, 4, uint32_t(at + lastLength));
  image.resize(size_t(fillerAt));
  {
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    ASSERT_TRUE(out.good());
  }
  stdfs::resize_file(path, at + lastLength);  // a hole: no disk space taken
}

constexpr uint64_t kGiB = uint64_t(1) << 30;

// The archive sizes a real stadium.big reaches: just under 2 GiB, so the entry moved behind the
// data crosses it, and 2.5 GB; both install, switch and uninstall whole. At the format's limit the
// installation is refused before it changes anything.
TEST(ChangeCheck, ArchivesBeyondTwoGiBWorkAndTheFormatsLimitIsRefusedFirst) {
  struct SizeCase {
    const char* name;
    uint64_t lastAt;
    bool installs;
  };
  const SizeCase cases[] = {
      {"1.95 GB, the install crosses 2 GiB", 2 * kGiB - 4096, true},
      {"2.5 GB", uint64_t(2.5 * 1e9), true},
      {"at the 4 GiB limit", 4 * kGiB - 4096, false},
      // Room for A's 5,000 bytes, not for putting the 3,000 it replaces back as well: the
      // uninstall or the next switch would then be refused, and the game could not get back.
      {"room to install, none for the way back", 4 * kGiB - 1 - 200 - 6000, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    const auto path = lib.g.path("data/sceneassets/stadium.big");
    // stad_1.rx2 moves behind the last entry when A writes it.
    std::vector<BigSourceEntry> small;
    for (const auto& e : lib.g.content().archives[0].entries)
      if (e.name != "last.dat") small.push_back(e);
    writeSparseArchive(path, small, "last.dat", c.lastAt, 200);
    lib.g.newApp();
    ScanLibrary(*lib.g.app);
    ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
    if (!c.installs) {
      expectRefused(lib, lib.find("Arena A"), "CHECK_ARCHIVELIMIT");
      continue;
    }
    ASSERT_EQ(InstallStadium(*lib.g.app, *lib.find("Arena A")), InstallResult::Done)
        << ::testing::PrintToString(lib.keys());
    CBig big;
    ASSERT_TRUE(big.OpenBig(path, CBig::Access::ReadOnly));
    const BigEntry& moved = big.entries()[size_t(big.EntryByName("stad_1.rx2"))];
    EXPECT_GT(uint64_t(moved.dataOffset), c.lastAt);
    EXPECT_TRUE(big.GetData("stad_1.rx2") == pattern(5000, 20));
    EXPECT_TRUE(big.CloseBig());
    ASSERT_EQ(InstallStadium(*lib.g.app, *lib.find("Bowl B")), InstallResult::Done);
    EXPECT_TRUE(archiveEntry(path, "stad_1.rx2") == lib.g.content().archives[0].entries[0].data);
    EXPECT_TRUE(archiveEntry(path, "stad_2.rx2") == pattern(700, 30));
    ASSERT_EQ(Uninstall(*lib.g.app), UninstallResult::Done);
    EXPECT_TRUE(archiveEntry(path, "stad_2.rx2") == lib.g.content().archives[0].entries[1].data);
  }
}

// On a case-sensitive file system a game laid out in upper case is the same game: names resolve
// without regard to case, so its folders are not taken for ones the user may not write.
TEST(ChangeCheck, AGameLaidOutInUpperCaseInstalls) {
  Library lib;
  // Every folder and file of the game renamed to upper case, deepest first.
  std::vector<stdfs::path> all;
  for (const auto& item : stdfs::recursive_directory_iterator(lib.g.game)) all.push_back(item);
  std::sort(all.begin(), all.end(), [](const stdfs::path& a, const stdfs::path& b) {
    return a.string().size() > b.string().size();
  });
  for (const stdfs::path& p : all) {
    std::string upper = p.filename().string();
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    if (upper != p.filename().string()) stdfs::rename(p, p.parent_path() / upper);
  }
  ASSERT_TRUE(stdfs::is_directory(lib.g.game / "DATA" / "CMN"));
  lib.g.newApp();
  ScanLibrary(*lib.g.app);
  ASSERT_EQ(prepareBasePackage(*lib.g.app, BaseInstall::WhenNothingCurrent), BaseStep::Ready);
  lib.g.host.messages.clear();
  const auto result = replaceStadium(*lib.g.app, lib.find("Arena A"));
  EXPECT_EQ(result.status, UseCaseStatus::Done) << ::testing::PrintToString(lib.keys());
  EXPECT_TRUE(archiveEntry(lib.g.game / "DATA" / "SCENEASSETS" / "STADIUM.BIG", "stad_1.rx2") ==
              pattern(5000, 20));
}

}  // namespace
}  // namespace tw::test
