// Builds the sandbox game folder and its stadium library.
#include "sandbox/sandbox_game.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

#include "archives/big_builder.h"
#include "archives/fat.h"
#include "core/state/game_state.h"
#include "database/sample_db.h"
#include "packages/pkg_writer.h"
#include "platform/file_io.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

// One archive entry to generate; size is the length of its content before any compression.
struct EntryDef {
  const char* name;
  uint32_t size;
  bool compressed;
};

// gameName must already be in the form normaliseGameName returns, because SandboxGame::archive
// compares against it directly. diskPath carries the mixed letter case that the file has on disk.
struct ArchiveDef {
  const char* gameName;
  const char* diskPath;
  SandboxArchiveKind kind;
  std::vector<EntryDef> entries;
};

// A loose file, with the same two spellings as ArchiveDef.
struct FileDef {
  const char* gameName;
  const char* diskPath;
  uint32_t size;
};

// The game's archives. Entry names are unique across all archives, so each has its own FAT record.
const std::vector<ArchiveDef>& archiveDefs() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::vector<ArchiveDef> kDefs = {
      {"data\\sceneassets\\stadium.big",
       "data/SceneAssets/stadium.big",
       SandboxArchiveKind::PlainEntries,
       {{"stad_1.rx2", 6000, false},
        {"stad_2.rx2", 4000, false},
        {"stad_lights.rx2", 2500, false},
        {"stadium.cfg", 700, false},
        {"pitch.rx2", 3000, false}}},
      {"data\\sceneassets\\stadtex.big",
       "data/SceneAssets/StadTex.big",
       SandboxArchiveKind::CompressedEntries,
       {{"stad_1.fsh", 8000, true},
        {"stad_2.fsh", 6000, true},
        {"banner.fsh", 3000, true},
        {"crowd_tex.fsh", 4000, true},
        {"stadtex.txt", 300, false}}},
      {"data\\fe\\art.big",
       "data/FE/Art.big",
       SandboxArchiveKind::WholeCompressed,
       {{"logo.fsh", 2000, false},
        {"stadium_pic.fsh", 3000, false},
        {"menu.fsh", 1500, false},
        {"font.fsh", 1000, false}}},
      {"data\\audio.big",
       "data/Audio.big",
       SandboxArchiveKind::PlainEntries,
       {{"crowd_loop.wav", 5000, false}, {"whistle.wav", 1200, false}}},
  };
  return kDefs;
}

const std::vector<FileDef>& looseDefs() {
  static const std::vector<FileDef> kDefs = {
      {"data\\loose\\net.fsh", "data/Loose/net.fsh", 2000},
      {"data\\loose\\pitch_lines.fsh", "data/Loose/Pitch_Lines.fsh", 1200},
      {"data\\sceneassets\\crowd.dat", "data/SceneAssets/Crowd.dat", 1500},
  };
  return kDefs;
}

// Kept apart from archiveDefs so that SandboxGame::archive does not find it; the file is recorded
// among otherFiles.
constexpr const char* kJunkArchive = "data\\sceneassets\\junk.big";
constexpr const char* kJunkDisk = "data/SceneAssets/junk.big";
// Normalising this keeps "data", drops it at the first ".." and has nothing left to drop at the
// second, so normaliseGameName returns nullopt.
constexpr const char* kOutsideName = "data\\..\\..\\outside.txt";

// Changes letter case and slashes only; "." and ".." parts stay, unlike in normaliseGameName.
std::string lowerSlashes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Scripts and lookups use backslashes, so both separators become one form.
    if (c == '/') c = '\\';
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 may be as plain char.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// Creates missing parent folders and throws on failure, so that the sandbox is not built on
// without one of its files.
void writeOut(const stdfs::path& path, ByteSpan bytes) {
  std::error_code ec;
  stdfs::create_directories(path.parent_path(), ec);
  if (ec || !fs::writeFileAtomic(path, bytes))
    throw std::runtime_error("cannot write " + path.string());
}

// A file standing where the folder should be counts as something; a missing or empty folder does
// not.
bool holdsSomething(const stdfs::path& folder) {
  std::error_code ec;
  if (!stdfs::exists(folder, ec)) return false;
  if (!stdfs::is_directory(folder, ec)) return true;
  return stdfs::directory_iterator(folder, ec) != stdfs::directory_iterator();
}

// Begins with the two letters of a Windows program, followed by a readable note and 2048 generated
// bytes. The same edition and seed give the same content.
Bytes exePlaceholder(const EditionProfile& edition, uint64_t seed) {
  Bytes out = {'M', 'Z'};
  const std::string text = "\nSandbox placeholder for " + std::string(edition.GameExeName) + " (" +
                           std::string(edition.GameWindowTitle) + "); not a program.\n";
  out.insert(out.end(), text.begin(), text.end());
  Bytes tail = sandboxBytes(edition.GameExeName, 2048, seed);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes junkBytes(uint64_t seed) {
  Bytes out = sandboxBytes("junk.big", 600, seed);
  const std::string head = "JUNK: this file is not a BIG archive";
  // Overwrites the first bytes instead of inserting, so the file stays 600 bytes long and begins
  // with neither BIGF nor anything else OpenBig would find there by chance.
  std::copy(head.begin(), head.end(), out.begin());
  return out;
}

// Helpers that fill a CStadiumEntry step by step. A place is written by passing the index from
// addData to addScript; only content needs the game, for its seed.
class Library {
 public:
  // Keeps a reference, so the game must outlive this object.
  explicit Library(const SandboxGame& game) : game_(game) {}

  static StadiumEntryRef newRecord(std::string name, int32_t d1, int32_t d2) {
    auto r = std::make_shared<CStadiumEntry>();
    r->Name = std::move(name);
    r->UniqueD1 = d1;
    r->UniqueD2 = d2;
    r->ReqVersion = ProgramRevision;
    r->Copyright = "Turfwright sandbox, free to use";
    r->Replaces = "the game's own stadium";
    return r;
  }
  // Returns the index of the new data entry, which addScript stores as ReplaceIndex. Entries are
  // only appended, so indexes handed out earlier stay right.
  static int32_t addData(CStadiumEntry& r, const Bytes& bytes) {
    r.data->push_back(std::make_shared<CBinaryData>(bytes));
    return static_cast<int32_t>(r.data->size() - 1);
  }
  // An empty big means that name is a loose file below the game folder; otherwise name is an entry
  // of that archive.
  static void addScript(CStadiumEntry& r, std::string big, std::string name, int32_t index,
                        bool fsh = false, std::string fshName = {}, int32_t flags = 0) {
    auto s = std::make_shared<CScriptEntry>();
    s->FSHScript = fsh;
    s->BigFilename = std::move(big);
    s->Filename = std::move(name);
    s->FSHName = std::move(fshName);
    s->ReplaceIndex = index;
    s->flags = flags;
    r.Script.push_back(std::move(s));
  }
  static void setPictures(CStadiumEntry& r, Bytes small, Bytes big) {
    r.Picture = std::make_shared<StadiumPicture>(StadiumPicture{std::move(small), {}, {}});
    r.PictureBig = std::make_shared<StadiumPicture>(StadiumPicture{std::move(big), {}, {}});
  }
  // The three numbers have the same type, so a swapped order compiles without a warning: capacity,
  // year, team.
  static void setExtended(CStadiumEntry& r, int32_t capacity, int32_t year, int32_t team) {
    r.HasExtended = true;
    r.Capacity = capacity;
    r.yearbuilt = year;
    r.HomeTeamId = team;
  }

  // Content of a given size for a place, told apart by the stadium's label.
  Bytes content(std::string_view stadium, std::string_view place, uint64_t size) const {
    // The label is part of the generator's name: "A:net.fsh" and "Beta:net.fsh" give different
    // bytes even at the same size.
    return sandboxBytes(std::string(stadium) + ":" + std::string(place), size, game_.options.seed);
  }

 private:
  const SandboxGame& game_;
};

// Sizes of the places the first stadium writes, which the size options scale.
struct ScaledSizes {
  // The orig sizes are for the game's own content, the a sizes for what Arena Alpha and the
  // stadiums sharing its places write there.
  uint64_t origStad1, origStad2, aStad1, aStad2;
  uint64_t origNet, origCrowd, aNet, aCrowd;
};

ScaledSizes scaledSizes(const SandboxOptions& o) {
  // In the order of the fields: four archive sizes, then four loose ones. The orig values equal
  // the sizes in archiveDefs and looseDefs, so without size options the game is as described
  // there.
  ScaledSizes s{6000, 4000, 7300, 2600, 2000, 1500, 2600, 900};
  if (o.archiveBytes > 0) {
    // At least 64 bytes, so that no share comes out as zero. An option of 1000 gives originals of
    // 500 and 500 and replacements of 600 and 400, one larger and one smaller.
    const uint64_t x = std::max<uint64_t>(o.archiveBytes, 64);
    s.origStad1 = x / 2;
    s.origStad2 = x / 2;
    s.aStad1 = x * 3 / 5;
    // The remainder rather than another fraction, so rounding loses nothing and both replacements
    // add up to x.
    s.aStad2 = x - s.aStad1;
  }
  if (o.looseBytes > 0) {
    const uint64_t y = std::max<uint64_t>(o.looseBytes, 64);
    s.origNet = y / 2;
    s.origCrowd = y / 2;
    // The same scheme with other shares: 1000 gives originals of 500 and 500, and replacements of
    // 700 and 300.
    s.aNet = y * 7 / 10;
    s.aCrowd = y - s.aNet;
  }
  return s;
}

// Needs the game's archives, loose files, other files and base properties in place, because the
// base package copies its content from them. Builds the records first, then collects the places
// they write, and saves the packages last.
void buildLibrary(SandboxGame& game, const ScaledSizes& sizes) {
  Library lib(game);
  const uint64_t seed = game.options.seed;
  const std::string stadiumBig = "data\\sceneassets\\stadium.big";
  const std::string stadtexBig = "data\\sceneassets\\stadtex.big";
  const std::string artBig = "data\\fe\\art.big";

  // Arena Alpha: plain package; plain and compressed archive entries and loose files, each place
  // larger or smaller than the original. Its data is labelled, so that another stadium for the
  // same places (Arena Beta, Arena Gamma) writes other bytes of the same sizes.
  auto addAlphaPlaces = [&](CStadiumEntry& r, std::string_view label) {
    // The sizes come from the options here and for the two loose files; the entry in the
    // compressed archive below stays at 9500 bytes.
    Library::addScript(r, stadiumBig, "stad_1.rx2",
                       Library::addData(r, lib.content(label, "stad_1.rx2", sizes.aStad1)));
    Library::addScript(r, stadiumBig, "stad_2.rx2",
                       Library::addData(r, lib.content(label, "stad_2.rx2", sizes.aStad2)));
    Library::addScript(r, stadtexBig, "stad_1.fsh",
                       Library::addData(r, lib.content(label, "stad_1.fsh", 9500)));
    Library::addScript(r, "", "data\\loose\\net.fsh",
                       Library::addData(r, lib.content(label, "net.fsh", sizes.aNet)));
    Library::addScript(r, "", "data\\sceneassets\\crowd.dat",
                       Library::addData(r, lib.content(label, "crowd.dat", sizes.aCrowd)));
  };
  auto a = Library::newRecord("Arena Alpha", 1201, 1);
  a->Location = "Alphaville";
  Library::setExtended(*a, 45000, 1998, 21);
  // Each picture gets its own offset from the seed, so no two records share a picture seed. A new
  // record should take offsets not used yet.
  Library::setPictures(*a, makeBmpPicture(64, 40, seed + 1), makeBmpPicture(160, 100, seed + 2));
  addAlphaPlaces(*a, "A");

  // Borough Park: compressed package; the archive compressed as a whole, an "SCFS" entry, a name
  // outside the game folder, an archive that is not a BIG file, and two script entries sharing
  // one data entry (an archive entry and a loose file).
  auto b = Library::newRecord("Borough Park", 1202, 2);
  b->Location = "Borough";
  Library::setExtended(*b, 28000, 1965, 45);
  Library::setPictures(*b, makePngPicture(64, 40, seed + 3), makePngPicture(160, 100, seed + 4));
  Library::addScript(*b, artBig, "logo.fsh",
                     Library::addData(*b, lib.content("B", "logo.fsh", 1400)));
  Library::addScript(*b, artBig, "stadium_pic.fsh",
                     Library::addData(*b, lib.content("B", "stadium_pic.fsh", 4200)));
  // Marked as an FSH script, so expectedGame leaves menu.fsh as it was and the base package does
  // not carry it.
  Library::addScript(*b, artBig, "menu.fsh",
                     Library::addData(*b, lib.content("B", "menu.fsh", 1800)), true, "mnu0");
  Library::addScript(*b, "", kOutsideName,
                     Library::addData(*b, lib.content("B", "outside.txt", 300)));
  // The entry name also exists in stadium.big, so the data would turn up there if an installer
  // ignored the archive name.
  Library::addScript(*b, kJunkArchive, "pitch.rx2",
                     Library::addData(*b, lib.content("B", "pitch.rx2", 3300)));
  Library::addScript(*b, stadtexBig, "stad_2.fsh",
                     Library::addData(*b, lib.content("B", "stad_2.fsh", 3500)));
  // Added once and used by two script entries. The 3100 bytes are larger than both originals, 2500
  // in the archive and 1200 as a loose file.
  const int32_t shared = Library::addData(*b, lib.content("B", "shared", 3100));
  Library::addScript(*b, stadiumBig, "stad_lights.rx2", shared);
  Library::addScript(*b, "", "data\\loose\\pitch_lines.fsh", shared, false, {}, 1);

  // Estádio Cidade: plain package without capacity, year and team; a loose-file name whose ".."
  // stays inside the game folder; a non-ASCII name (Windows-1252 in the package, UTF-8 in the
  // databases).
  auto c = Library::newRecord(
      "Est\xC3\xA1"
      "dio Cidade",
      1203, 3);
  c->Location = "Cidade";
  Library::setPictures(*c, makeBmpPicture(64, 40, seed + 5), makePngPicture(160, 100, seed + 6));
  // Normalises to "data\loose\pitch_lines.fsh": "sceneassets" is dropped by the "..", and "data"
  // is still there. It is the same place Borough Park writes under its plain name.
  Library::addScript(*c, "", "data\\sceneassets\\..\\loose\\pitch_lines.fsh",
                     Library::addData(*c, lib.content("C", "pitch_lines.fsh", 800)));
  Library::addScript(*c, stadtexBig, "banner.fsh",
                     Library::addData(*c, lib.content("C", "banner.fsh", 5000)));
  Library::addScript(*c, stadiumBig, "stadium.cfg",
                     Library::addData(*c, lib.content("C", "stadium.cfg", 1900)));
  // Larger than the original 2000 bytes, while Borough Park's logo.fsh with 1400 is smaller, so
  // the archive compressed as a whole is tried both ways.
  Library::addScript(*c, artBig, "logo.fsh",
                     Library::addData(*c, lib.content("C", "logo.fsh", 2600)));
  Library::addScript(*c, stadiumBig, "stad_1.rx2",
                     Library::addData(*c, lib.content("C", "stad_1.rx2", 5000)));

  // Dockside Arena (only with switchStadium): what a switch from Arena Alpha must cope with. Some
  // places Arena Alpha writes too (a plain and a compressed archive entry, a loose file), others
  // it does not (entries of all three archive kinds, a loose file), and two loose files that do
  // not exist in the game: one in an existing folder, one in two folders that do not exist.
  StadiumEntryRef d;
  // Without the option d stays null, and the loops below skip it.
  if (game.options.switchStadium) {
    d = Library::newRecord("Dockside Arena", 1204, 4);
    d->Location = "Harbourside";
    Library::setExtended(*d, 36500, 2001, 33);
    Library::setPictures(*d, makePngPicture(64, 40, seed + 9), makeBmpPicture(160, 100, seed + 10));
    Library::addScript(*d, stadiumBig, "stad_2.rx2",
                       Library::addData(*d, lib.content("D", "stad_2.rx2", 5200)));
    Library::addScript(*d, stadtexBig, "stad_1.fsh",
                       Library::addData(*d, lib.content("D", "stad_1.fsh", 7000)));
    Library::addScript(*d, "", "data\\loose\\net.fsh",
                       Library::addData(*d, lib.content("D", "net.fsh", 1700)));
    Library::addScript(*d, stadiumBig, "pitch.rx2",
                       Library::addData(*d, lib.content("D", "pitch.rx2", 3600)));
    Library::addScript(*d, stadtexBig, "crowd_tex.fsh",
                       Library::addData(*d, lib.content("D", "crowd_tex.fsh", 2800)));
    Library::addScript(*d, artBig, "font.fsh",
                       Library::addData(*d, lib.content("D", "font.fsh", 1300)));
    Library::addScript(*d, "data\\audio.big", "whistle.wav",
                       Library::addData(*d, lib.content("D", "whistle.wav", 900)));
    Library::addScript(*d, "", "data\\loose\\pitch_lines.fsh",
                       Library::addData(*d, lib.content("D", "pitch_lines.fsh", 1000)));
    // The game has no original for this file or the next one, so originalContent finds nothing and
    // the base package leaves both out.
    Library::addScript(*d, "", std::string(kSwitchNewLooseName),
                       Library::addData(*d, lib.content("D", "dock_extra.fsh", 600)));
    Library::addScript(*d, "", std::string(kSwitchNewFolderName),
                       Library::addData(*d, lib.content("D", "flag.txt", 400)));
  }

  // Arena Beta and Arena Gamma (only with benchSwitchStadiums): stadiums of Arena Alpha's size
  // to switch to. Beta writes Alpha's places with Alpha's script, in other bytes; Gamma writes
  // those and one small place Alpha does not, so its backup differs from Alpha's.
  StadiumEntryRef beta, gamma;
  if (game.options.benchSwitchStadiums) {
    beta = Library::newRecord(std::string(kBenchBetaName), 1205, 5);
    beta->Location = "Betaport";
    Library::setExtended(*beta, 44000, 2003, 22);
    Library::setPictures(*beta, makeBmpPicture(64, 40, seed + 11),
                         makeBmpPicture(160, 100, seed + 12));
    // The same calls as for Arena Alpha, in the same order; only the label and so the bytes
    // differ.
    addAlphaPlaces(*beta, "Beta");
    gamma = Library::newRecord(std::string(kBenchGammaName), 1206, 6);
    gamma->Location = "Gammaford";
    Library::setExtended(*gamma, 43000, 2004, 23);
    Library::setPictures(*gamma, makeBmpPicture(64, 40, seed + 13),
                         makeBmpPicture(160, 100, seed + 14));
    addAlphaPlaces(*gamma, "Gamma");
    Library::addScript(*gamma, stadiumBig, "pitch.rx2",
                       Library::addData(*gamma, lib.content("Gamma", "pitch.rx2", 3600)));
  }

  // The base package: the game's own content at every place the stadiums write, so installing
  // it leaves the game as it was.
  auto base = Library::newRecord(std::string(kSandboxBaseName), 0, kSandboxBaseD2);
  base->Location = "Sandbox";
  base->Copyright = "The game's own stadium";
  base->Replaces = "";
  // Passed in the order setExtended takes them: capacity, year, team.
  Library::setExtended(*base, game.baseProperties.capacity, game.baseProperties.yearBuilt,
                       game.baseProperties.homeTeamId);
  Library::setPictures(*base, makeBmpPicture(64, 40, seed + 7), makeBmpPicture(160, 100, seed + 8));
  // A vector keeps the places in the order they are first met, so the base package's script comes
  // out the same on each run. The archive name is empty for a loose file.
  std::vector<std::pair<std::string, std::string>> places;  // normalised (archive, name)
  // Null records stand for stadiums that the options left out.
  for (const auto& record : {a, b, c, d, beta, gamma}) {
    if (!record) continue;
    for (const auto& s : record->Script) {
      // Skipped here as in expectedGame, so the base package does not restore a place that no
      // other stadium changes.
      if (s->FSHScript) continue;
      // An empty archive name normalises to an empty string, not to nullopt, so loose files pass
      // the test below. Entry names are kept as written, because SandboxArchive::entry compares
      // them exactly.
      auto big = normaliseGameName(s->BigFilename);
      auto name = s->BigFilename.empty() ? normaliseGameName(s->Filename)
                                         : std::optional<std::string>(s->Filename);
      // Drops names that lead out of the game folder, such as the outside.txt of Borough Park.
      if (!big || !name) continue;
      if (!game.originalContent(*big, *name)) continue;  // the junk archive
      std::pair<std::string, std::string> place{*big, *name};
      // Several stadiums write the same place, for example logo.fsh in Borough Park and in Estádio
      // Cidade; the base package needs it once.
      if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
  }
  // The result can be dereferenced without a test, because only places with original content were
  // collected above.
  for (const auto& [big, name] : places)
    Library::addScript(*base, big, name, Library::addData(*base, *game.originalContent(big, name)));

  // One package to save: its record, its file name and whether it is stored compressed.
  struct Out {
    StadiumEntryRef record;
    const char* file;
    bool compressed;
  };
  const Out outs[] = {
      {base, "estadio_base.sti", false}, {a, "arena_alpha.sti", false},
      {b, "borough_park.sti", true},     {c, "estadio_cidade.sti", false},
      {d, "dockside_arena.sti", false},  {beta, "arena_beta.sti", false},
      {gamma, "arena_gamma.sti", false},
  };
  for (const auto& out : outs) {
    if (!out.record) continue;
    const stdfs::path path = game.packagesDir / out.file;
    // Set before the record is shared with game.packages, so a caller who finds it there also
    // knows where it was saved.
    out.record->Filename = path;
    std::error_code ec;
    stdfs::create_directories(game.packagesDir, ec);
    if (!savePackage(path, *out.record, out.compressed))
      throw std::runtime_error("cannot write " + path.string());
    game.packages.push_back({path, out.compressed, out.record});
  }
}

// Copies only the .txt files lying directly in the source folder; subfolders and other files are
// left out.
void copyLocale(const SandboxGame& game) {
  std::error_code ec;
  if (!stdfs::is_directory(game.options.localeSource, ec))
    throw std::runtime_error("no language files in " + game.options.localeSource.string());
  for (const auto& item : stdfs::directory_iterator(game.options.localeSource, ec)) {
    if (!item.is_regular_file() || item.path().extension() != ".txt") continue;
    auto bytes = fs::readFile(item.path());
    if (!bytes) throw std::runtime_error("cannot read " + item.path().string());
    writeOut(game.localeDir / item.path().filename(), *bytes);
  }
}

}  // namespace

// Gives one spelling for each place, so that names can be compared as text: lower case,
// backslashes, no "." or ".." parts. nullopt means that the name does not stay below the game
// folder.
std::optional<std::string> normaliseGameName(std::string_view name) {
  const std::string lower = lowerSlashes(name);
  // Empty is a valid answer and differs from nullopt: in a script it marks a loose file instead of
  // an archive.
  if (lower.empty()) return std::string();
  // A leading separator or a colon would make the name absolute or drive-bound, not relative to
  // the game folder.
  if (lower.front() == '\\' || lower.find(':') != std::string::npos) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  // The condition includes equality so that a name ending in a separator yields one last empty
  // part, which is dropped. After the final part start is size + 1, which ends the loop.
  while (start <= lower.size()) {
    size_t end = lower.find('\\', start);
    if (end == std::string::npos) end = lower.size();
    std::string part = lower.substr(start, end - start);
    if (part == "..") {
      // Going up with no folder left would leave the game folder. The test is made at each step,
      // so "..\data" is refused too although it ends in a folder name.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      // Empty parts from doubled separators and "." parts do not get here.
      parts.push_back(std::move(part));
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '\\';
    out += p;
  }
  return out;
}

// Exact comparison, letter case included. The pointer leads into entries and is valid only while
// that vector is unchanged.
const SandboxEntry* SandboxArchive::entry(std::string_view name) const {
  for (const auto& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// The pointer leads into packages, so it does not survive a package being added.
const SandboxPackage* SandboxGame::packageByName(std::string_view name) const {
  for (const auto& p : packages)
    if (p.record->Name == name) return &p;
  return nullptr;
}

// Accepts any letter case and either slash, since the name is normalised first. The junk archive
// gives nullptr like an unknown name.
const SandboxArchive* SandboxGame::archive(std::string_view name) const {
  auto wanted = normaliseGameName(name);
  if (!wanted) return nullptr;
  for (const auto& a : archives)
    if (a.gameName == *wanted) return &a;
  return nullptr;
}

// An empty bigFilename selects a loose or other file, whose name is normalised; otherwise filename
// must match an entry exactly. The content is returned as a copy, and nullopt covers both an
// unknown archive and an unknown entry.
std::optional<Bytes> SandboxGame::originalContent(std::string_view bigFilename,
                                                  std::string_view filename) const {
  if (!bigFilename.empty()) {
    const SandboxArchive* a = archive(bigFilename);
    if (!a) return std::nullopt;
    const SandboxEntry* e = a->entry(filename);
    if (!e) return std::nullopt;
    return e->content;
  }
  auto wanted = normaliseGameName(filename);
  if (!wanted) return std::nullopt;
  for (const auto* list : {&looseFiles, &otherFiles})
    for (const auto& f : *list)
      if (f.gameName == *wanted) return f.content;
  return std::nullopt;
}

// Empty until buildSandboxGame has added the FAT index, which it does after all other game files.
Bytes SandboxGame::originalFat() const {
  for (const auto& f : otherFiles)
    if (f.path == fatPath) return f.content;
  return {};
}

// Fills the paths, refuses folders in use, writes the game files and then the FAT index made from
// them, and adds the library, language files and state folder. Each file's content is also kept in
// the returned object for comparison. Failures throw, and files written up to then stay on disk.
SandboxGame buildSandboxGame(const std::filesystem::path& root, const EditionProfile& edition,
                             const SandboxOptions& options) {
  SandboxGame game;
  // Only the address is kept, so the edition must outlive the returned game.
  game.edition = &edition;
  game.options = options;
  game.root = root;
  game.gameDir = root / "game";
  game.appDir = root / "app";
  game.packagesDir = game.appDir / "packages";
  game.localeDir = game.appDir / "Locale";
  game.settingsFile = root / "settings.ini";
  game.outsideName = kOutsideName;
  // Where outsideName would lead if it were followed: from root/game/data two steps up to root,
  // then outside.txt.
  game.outsidePath = root / "outside.txt";
  game.exePath = game.gameDir / std::string(edition.GameExeName);
  game.fatPath = game.gameDir / "data" / "fifa.fat";
  game.mainDbPath = game.gameDir / "data" / "cmn" / "fifa.db";
  if (!options.layout) game.junkArchiveName = kJunkArchive;
  game.baseName = std::string(kSandboxBaseName);
  game.baseProperties = kSandboxBaseProperties;

  // Tested before anything is written. The library's scripts name the sandbox's own archives and
  // files, which a layout replaces.
  if (options.layout && options.withLibrary)
    throw std::runtime_error("a sandbox with a layout of its own has no library");
  // Existing content is never mixed with the sandbox's; an empty folder is accepted.
  for (const auto& folder : {game.gameDir, game.appDir})
    if (holdsSomething(folder)) throw std::runtime_error(folder.string() + " already holds files");
  std::error_code ec;
  stdfs::create_directories(game.gameDir, ec);
  stdfs::create_directories(game.appDir, ec);
  if (ec) throw std::runtime_error("cannot create " + game.appDir.string());

  const uint64_t seed = options.seed;
  const ScaledSizes sizes = scaledSizes(options);
  // Applies the scaled sizes to the four places that have them. Archive entries are asked for by
  // bare name, loose files by their full game name.
  auto sizeOf = [&sizes](std::string_view name, uint64_t fallback) -> uint64_t {
    if (name == "stad_1.rx2") return sizes.origStad1;
    if (name == "stad_2.rx2") return sizes.origStad2;
    if (name == "data\\loose\\net.fsh") return sizes.origNet;
    if (name == "data\\sceneassets\\crowd.dat") return sizes.origCrowd;
    return fallback;
  };

  // Writes before moving: the content has to reach the disk while the variable still holds it. The
  // list entry then mirrors the file.
  auto addOther = [&game](std::string gameName, stdfs::path path, Bytes content) {
    writeOut(path, content);
    game.otherFiles.push_back({std::move(gameName), std::move(path), std::move(content)});
  };

  addOther(lowerSlashes(edition.GameExeName), game.exePath, exePlaceholder(edition, seed));

  // The archives and loose files: the sandbox's own, or the caller's.
  if (options.layout) {
    // Layout paths get lower case and backslashes but are not resolved. They must be free of "."
    // and ".." parts, or SandboxGame::archive, which compares with a normalised name, will not
    // find them.
    for (const auto& a : options.layout->archives)
      game.archives.push_back({lowerSlashes(a.path), game.gameDir / a.path, a.kind, a.entries});
    for (const auto& f : options.layout->looseFiles)
      game.looseFiles.push_back({lowerSlashes(f.path), game.gameDir / f.path, f.content});
  } else {
    for (const auto& def : archiveDefs()) {
      SandboxArchive archive{def.gameName, game.gameDir / def.diskPath, def.kind, {}};
      for (const auto& e : def.entries)
        archive.entries.push_back(
            {e.name, sandboxBytes(e.name, sizeOf(e.name, e.size), seed), e.compressed});
      // Kept in memory first; one loop below writes the archives of both sources.
      game.archives.push_back(std::move(archive));
    }
    for (const auto& def : looseDefs())
      game.looseFiles.push_back({def.gameName, game.gameDir / def.diskPath,
                                 sandboxBytes(def.gameName, sizeOf(def.gameName, def.size), seed)});
  }
  // Written, and the FAT records of the archive entries.
  for (const auto& archive : game.archives) {
    std::vector<BigSourceEntry> sources;
    for (const auto& e : archive.entries) {
      sources.push_back({e.name, e.content, e.compressed});
      // The size before compression, whatever the archive's kind. expectedGame relies on this when
      // it updates a record after a replacement.
      game.fatFiles.emplace_back(e.name, static_cast<uint32_t>(e.content.size()));
    }
    BigBuildOptions buildOptions;
    // Compression as a whole comes from the archive's kind, that of single entries from their own
    // flag.
    buildOptions.compressWhole = archive.kind == SandboxArchiveKind::WholeCompressed;
    stdfs::create_directories(archive.path.parent_path(), ec);
    if (!writeBigArchive(archive.path, sources, buildOptions))
      throw std::runtime_error("cannot write " + archive.path.string());
  }
  // The loose files go to disk here in one place for both sources, as the archives do above.
  for (const auto& file : game.looseFiles) writeOut(file.path, file.content);

  // A layout brings its own (its folders may differ from the sandbox's only in letter case,
  // which would give the game two folders for one name).
  if (!options.layout) addOther(kJunkArchive, game.gameDir / kJunkDisk, junkBytes(seed));
  addOther("data\\readme.txt", game.gameDir / "data/Readme.txt",
           sandboxBytes("readme.txt", 900, seed));
  addOther("data\\cmn\\teams.dat", game.gameDir / "data/cmn/teams.dat",
           sandboxBytes("teams.dat", 1600, seed));

  // Databases.
  addOther(std::string(kMainDbName), game.mainDbPath, makeSampleMainDb(game.baseProperties));
  // Each language gets its own file in data/cmn/fe, all with the base name. expectedGame
  // recognises them by this folder and the .db extension.
  for (auto code : LanguageCodes)
    addOther(languageDbName(code),
             game.gameDir / "data" / "cmn" / "fe" / (std::string(code) + ".db"),
             makeSampleLanguageDb(game.baseName));

  // The FAT index: every archive entry name, a loose file's name (which an installation never
  // changes) and names the sandbox has no file for.
  if (!options.layout)
    game.fatFiles.emplace_back("data\\loose\\net.fsh", static_cast<uint32_t>(sizes.origNet));
  game.fatFiles.emplace_back("intro.bik", 90000);
  game.fatFiles.emplace_back("anthem.wav", 40000);
  // Kept in the game because expectedGame must build its FAT image with the same fields to get
  // comparable bytes.
  game.fatNameFields = {"data", "cmn", "sceneassets", "fe"};
  auto hasher = loadFatHashModule();
  if (!hasher) throw std::runtime_error("the hash module FATHASH.CA cannot be loaded");
  auto fat = buildFatImage(game.fatFiles, *hasher, game.fatNameFields);
  if (!fat) throw std::runtime_error("the hash module FATHASH.CA cannot run");
  // Recorded among otherFiles like any other file, which is how originalFat finds it by its path.
  addOther("data\\fifa.fat", game.fatPath, std::move(*fat));

  // Only now do the lists hold all the original content that the base package copies.
  if (options.withLibrary) buildLibrary(game, sizes);
  if (!options.localeSource.empty()) copyLocale(game);
  // The game's own state folder beside the library, as a program given this app folder keeps it.
  const std::filesystem::path state = gameStateFolder(game.appDir, game.gameDir);
  // The form without an error code, so a failure throws here too.
  std::filesystem::create_directories(state);
  game.backupFile = state / std::string(edition.BackupFileName);
  return game;
}

}  // namespace tw
