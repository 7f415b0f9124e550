#include "core/inspection/change_check.h"

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "archives/big.h"
#include "archives/big_alloc.h"
#include "archives/fat.h"
#include "codec/codec.h"
#include "core/game/install_plan.h"
#include "core/game/script_ops.h"
#include "core/library/library.h"
#include "database/stadium_db.h"
#include "packages/pkg_reader.h"
#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "platform/text_case.h"

namespace tw {

namespace {

bool isInside(const fs::Path& path, const fs::Path& folder) {
  if (folder.empty()) return false;
  const auto rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

// Upper bound of the bytes an entry of size bytes takes once stored: a compressed entry may
// come out a little larger than its content (literal runs carry a header byte each).
uint64_t storedBound(uint64_t size) {
  return size + size / 64 + 32;
}

// One place the operation writes, and where its bytes come from.
struct Write {
  const CScriptEntry* script = nullptr;
  uint64_t size = 0;
  // The restore of the backup: it must reach every place, since what it cannot put back stays
  // lost. Otherwise the installation's backup reads the place before it is written.
  bool restores = false;
};

// Whether a file claims to be an archive: it begins with the BIG magic or with a 10FB header
// (an archive compressed as a whole).
bool claimsToBeArchive(const fs::Path& path) {
  auto file = fs::File::open(path, fs::File::Mode::Read);
  if (!file) return true;  // cannot tell: it is not taken for anything else
  uint8_t head[4] = {};
  const uint64_t size = file->size().value_or(0);
  const size_t n = size_t(std::min<uint64_t>(size, sizeof head));
  if (!file->readAt(0, std::span<uint8_t>(head, n))) return true;
  if (n == 4 && std::memcmp(head, "BIGF", 4) == 0) return true;
  return codec::hasHeader(std::span<const uint8_t>(head, n));
}

class GameCheck {
 public:
  GameCheck(App& app, Refusals& refusals) : app_(app), refusals_(refusals) {}

  void place(const Write& write) {
    auto target = resolveScriptTarget(app_, *write.script);
    if (!target) return;  // never carried out
    if (!target->archive) {
      loose(*target);
      return;
    }
    ArchiveState& state = archive(target->path, write.restores);
    if (!state.big) return;
    state.growth += uint64_t(alignBigOffset(int64_t(storedBound(write.size))));
    // The restore writes its places without reading them, and the installation's backup then
    // reads what the restore put there: only the places the restore leaves alone are read as
    // they are now.
    if (write.restores) {
      restored_.insert(target->placeKey());
      return;
    }
    if (restored_.count(target->placeKey())) return;
    const int32_t position = state.big->EntryByName(target->entryName);
    if (position < 0) return;  // no such entry: neither read nor written
    auto compressed = state.big->isCompressed(position);
    std::optional<Bytes> plain;
    if (compressed && *compressed) plain = state.big->readEntry(position);
    if (!compressed || (*compressed && !plain)) {
      refusals_.add("CHECK_ENTRYDAMAGED", {target->path.string(), cp1252ToUtf8(target->entryName)});
      return;
    }
    // Room for the way back too: the uninstall or the next switch puts the content there now
    // back, and must not find the archive too full for it.
    const uint64_t back = plain ? uint64_t(plain->size())
                                : uint64_t(state.big->entries()[size_t(position)].dataLength);
    state.growth += uint64_t(alignBigOffset(int64_t(storedBound(back))));
  }

  // Every archive against the largest size the format can address.
  void limits() {
    for (const auto& [path, state] : archives_) {
      if (!state.big) continue;
      const uint64_t now = std::max<uint64_t>(
          fs::fileSize(path).value_or(0), uint64_t(std::max<int64_t>(state.big->ArchiveSize(), 0)));
      if (now + state.growth > uint64_t(kBigMaxArchiveSize))
        refusals_.add("CHECK_ARCHIVELIMIT", {path.string(), std::to_string(kBigMaxArchiveSize)});
    }
  }

 private:
  struct ArchiveState {
    std::unique_ptr<CBig> big;  // null when it cannot be used
    bool missing = false;       // no file there, or a folder
    bool notArchive = false;    // a file that does not claim to be an archive
    bool refused = false;
    uint64_t growth = 0;  // the most the operation's writes can add
  };

  // The archive at path, opened read-only once. An archive the restore writes into must open; one
  // only the installation writes into may be a file that is not an archive at all: the
  // installation reports it and leaves its places alone. A file that claims to be an archive but
  // does not open is damaged either way.
  ArchiveState& archive(const fs::Path& path, bool restores) {
    auto it = archives_.find(path);
    if (it == archives_.end()) it = archives_.emplace(path, open(path)).first;
    ArchiveState& state = it->second;
    if (state.big || state.refused) return state;
    if (state.notArchive && !restores) return state;
    refusals_.add(state.missing ? "CHECK_NOTANARCHIVE" : "CHECK_ARCHIVEDAMAGED", {path.string()});
    state.refused = true;
    return state;
  }

  static ArchiveState open(const fs::Path& path) {
    ArchiveState state;
    if (!fs::fileExists(path) || fs::isFolder(path)) {
      state.missing = true;
      return state;
    }
    auto big = std::make_unique<CBig>();
    if (big->OpenBig(path, CBig::Access::ReadOnly))
      state.big = std::move(big);
    else
      state.notArchive = !claimsToBeArchive(path);
    return state;
  }

  void loose(const ScriptTarget& target) {
    const fs::Path& path = target.path;
    const fs::Path settings = fs::Path(app_.settings().location());
    if (isInside(path, app_.paths.AppPath) || isInside(path, libraryFolder(app_)) ||
        path.lexically_normal() == app_.paths.BackupPath.lexically_normal() ||
        isInside(path, app_.paths.BackupPath.parent_path()) ||
        path.lexically_normal() == settings.lexically_normal()) {
      refusals_.add("CHECK_PROGRAMFILE", {path.string(), app_.language.AppTitle});
      return;
    }
    if (fs::isFolder(path)) refusals_.add("CHECK_NOTAFILE", {path.string()});
  }

  App& app_;
  Refusals& refusals_;
  std::map<fs::Path, ArchiveState> archives_;
  std::set<std::string> restored_;  // place keys the restore writes
};

// The FAT index: the installation saves it, the uninstall too.
void checkIndex(App& app, Refusals& refusals) {
  auto path = resolveGamePath(app.paths.GamePath, "data\\fifa.fat");
  const fs::Path shownPath = path ? *path : app.paths.GamePath / "data" / "fifa.fat";
  auto image = path && !fs::isFolder(*path) ? fs::readFile(*path).take() : std::nullopt;
  if (!image || !parseFatLayout(*image).layout)
    refusals.add("CHECK_INDEXDAMAGED", {shownPath.string()});
}

// The settings, which the operation writes last (the current stadium): a file that the store
// could not read for this command will not take the write at the end either.
void checkSettings(App& app, Refusals& refusals) {
  const fs::Path file(app.settings().location());
  if (file.empty() || !file.is_absolute() || !fs::fileExists(file)) return;
  if (fs::isFolder(file) || !app.settings().readable())
    refusals.add("CHECK_SETTINGS", {file.string()});
}

// The databases with the new values applied to a copy of each, as the installation writes them.
void checkDatabases(App& app, const CStadiumEntry& values, Refusals& refusals) {
  if (!app.preferences.DBEditEnabled) return;
  if (!encodeStadiumName(values.Name)) {
    refusals.add("CHECK_STADIUMNAME", {std::to_string(kNameBufferSize)});
    return;
  }
  auto check = [&](const std::string& name, const std::function<bool(Bytes&)>& change) {
    auto path = resolveGamePath(app.paths.GamePath, name);
    const fs::Path shownPath = path ? *path : app.paths.GamePath / name;
    auto image = path && !fs::isFolder(*path) ? fs::readFile(*path).take() : std::nullopt;
    if (!image || !change(*image)) refusals.add("CHECK_DATABASEDAMAGED", {shownPath.string()});
  };
  for (std::string_view code : LanguageCodes)
    check(languageDbName(code), [&](Bytes& image) { return setNameInImage(image, values.Name); });
  if (values.HasExtended)
    check(std::string(kMainDbName), [&](Bytes& image) {
      return setPropertiesInImage(image, values.HomeTeamId, values.Capacity, values.yearbuilt);
    });
}

// The size of the data each script entry writes, read from the package file (ranges of it, not
// its bytes); zero for every entry when the file cannot be read (refused elsewhere).
std::vector<uint64_t> dataSizes(App& app, const CStadiumEntry& entry, const PackageData* known) {
  std::vector<uint64_t> out(entry.Script.size(), 0);
  auto data = InstallPlan::load(app, entry, known);
  if (!data) return out;
  for (size_t i = 0; i < out.size(); ++i)
    if (const BinaryDataRef item = data->dataFor(i)) out[i] = uint64_t(item->size());
  return out;
}

}  // namespace

ChangeCheck checkBeforeChange(App& app, const ChangeAbout& about) {
  Refusals refusals;
  if (about.installing) refusals.add(checkPackageScript(app, *about.installing));
  if (app.paths.GamePath.empty()) return {refusals.take()};

  GameCheck game(app, refusals);
  // A switch first puts the backup's content back: those places are written too. A backup that
  // does not read is refused by the operation itself, with its own message.
  std::optional<BackupRecord> read;
  const BackupRecord* backup = about.backup ? about.backup : &read.emplace(readBackupRecord(app));
  if (backup->entry) {
    const CStadiumEntry& record = *backup->entry;
    const InstallPlan data(record, backup->data);
    for (size_t i = 0; i < record.Script.size(); ++i) {
      const BinaryDataRef item = data.dataFor(i);
      if (const ScriptEntryRef& script = record.Script[i]; script && script->ReplaceIndex >= 0)
        game.place({script.get(), item ? uint64_t(item->size()) : 0, true});
    }
  }
  if (about.installing) {
    const std::vector<uint64_t> sizes = dataSizes(app, *about.installing, about.installingData);
    for (size_t i = 0; i < about.installing->Script.size(); ++i) {
      const ScriptEntryRef& script = about.installing->Script[i];
      if (script && !script->FSHScript && script->BigFilename.size() <= kMaxGameNameLength &&
          script->Filename.size() <= kMaxGameNameLength)
        game.place({script.get(), sizes[i], false});
    }
  }
  game.limits();
  checkIndex(app, refusals);
  checkSettings(app, refusals);
  if (about.databaseValues) checkDatabases(app, *about.databaseValues, refusals);
  return {refusals.take()};
}

bool passOrShow(App& app, const ChangeCheck& check) {
  for (const Refusal& r : check.refusals)
    app.messenger().show(Severity::Error, Icon::Stop, Buttons::Ok, r.key, r.args);
  return check.passed();
}

}  // namespace tw
