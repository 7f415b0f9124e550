#include "core/operation_record.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/game_session.h"
#include "core/install.h"
#include "core/library.h"
#include "core/settings.h"
#include "core/uninstall.h"
#include "packages/pkg_reader.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/path_text.h"

namespace tw {

namespace {

constexpr std::string_view kMagic = "turfwright-pending 1";

const char* kindWord(PendingKind kind) {
  switch (kind) {
    case PendingKind::Install:
      return "install";
    case PendingKind::Uninstall:
      return "uninstall";
    case PendingKind::Restore:
      return "restore";
  }
  return "restore";
}

const char* phaseWord(PendingPhase phase) {
  switch (phase) {
    case PendingPhase::Restoring:
      return "restoring";
    case PendingPhase::Restored:
      return "restored";
    case PendingPhase::Writing:
      return "writing";
  }
  return "restoring";
}

std::optional<PendingPhase> phaseFromWord(std::string_view word) {
  if (word == "restoring") return PendingPhase::Restoring;
  if (word == "restored") return PendingPhase::Restored;
  if (word == "writing") return PendingPhase::Writing;
  return std::nullopt;
}

std::optional<PendingKind> kindFromWord(std::string_view word) {
  if (word == "install") return PendingKind::Install;
  if (word == "uninstall") return PendingKind::Uninstall;
  if (word == "restore") return PendingKind::Restore;
  return std::nullopt;
}

// Values are kept on one line: control characters, '%' and DEL become %XX.
std::string escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, because a UTF-8 byte such as C3 would be negative where char is signed, pass as
    // below 0x20 and index hex out of bounds.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '%') {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    // from_chars stops at the first character that is no hex digit, so "%4G" ends one short and is
    // refused.
    if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::optional<int32_t> parseInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: an empty text, "12x" and a value too large for int32_t all
  // give nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// siblingTempPath names: "<name>.tw-<pid>-<stamp>-<counter>.new".
bool isLeftoverTempName(const std::string& name) {
  constexpr std::string_view kTail = ".new";
  if (name.size() <= kTail.size() ||
      name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  const size_t mark = name.rfind(".tw-");
  if (mark == std::string::npos) return false;
  std::string_view middle(name);
  middle = middle.substr(mark + 4, name.size() - kTail.size() - mark - 4);
  int dashes = 0;
  bool digit = false;
  for (char c : middle) {
    if (c == '-') {
      if (!digit) return false;
      ++dashes;
      digit = false;
    } else if (c >= '0' && c <= '9') {
      digit = true;
    } else {
      return false;
    }
  }
  return dashes == 2 && digit;
}

// Removes what replacements cut off in the middle left behind: new files never renamed into
// place, working copies of archives compressed as a whole. Only names the file layer makes.
// False when one stays (or its removal is not durable): the record must then stay too, since
// nothing else would make a later start look for it.
[[nodiscard]] bool removeLeftoverTemps(const std::filesystem::path& folder, bool recursive) {
  if (folder.empty()) return true;
  std::error_code ec;
  std::vector<std::filesystem::path> found;
  auto consider = [&found](const std::filesystem::directory_entry& item) {
    std::error_code typeEc;
    if (item.is_regular_file(typeEc) && !typeEc &&
        isLeftoverTempName(item.path().filename().string()))
      found.push_back(item.path());
  };
  if (recursive) {
    std::filesystem::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  } else {
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) consider(*it);
  }
  bool removed = true;
  std::vector<std::filesystem::path> folders;
  for (const auto& path : found) {
    if (fs::removeFile(path))
      folders.push_back(path.parent_path());
    else
      removed = false;
  }
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  for (const auto& f : folders)
    if (!fs::flushFolder(f)) removed = false;
  return removed;
}

// The stadium an installation record names: its package file when that still holds the same
// identity, else the library's package with that identity.
StadiumEntryRef findStadium(App& app, const PendingOperation& op) {
  if (!op.Package.empty() && fs::fileExists(op.Package)) {
    CPkgReader reader(nullptr, [&app] { app.messenger().pumpEvents(); });
    if (reader.Load(op.Package, false) && reader.StadiumEntry->UniqueD1 == op.UniqueD1 &&
        reader.StadiumEntry->UniqueD2 == op.UniqueD2)
      return reader.StadiumEntry;
  }
  if (app.Stadiums.empty()) ScanLibrary(app, /*gameMissing=*/true);
  for (const auto& e : app.Stadiums)
    if (e && e->UniqueD1 == op.UniqueD1 && e->UniqueD2 == op.UniqueD2) return e;
  return nullptr;
}

StadiumEntryRef libraryEntry(const App& app, int32_t d1, int32_t d2) {
  for (const auto& e : app.Stadiums)
    if (e && e->UniqueD1 == d1 && e->UniqueD2 == d2) return e;
  return nullptr;
}

}  // namespace

std::filesystem::path PendingRecordPath(const App& app) {
  std::filesystem::path path = app.BackupPath;
  path += ".pending";
  return path;
}

std::string FormatPendingRecord(const PendingOperation& op) {
  std::string text(kMagic);
  text += "\noperation=";
  text += kindWord(op.Kind);
  text += "\nphase=";
  text += phaseWord(op.Phase);
  text += "\nunique_d1=" + std::to_string(op.UniqueD1);
  text += "\nunique_d2=" + std::to_string(op.UniqueD2);
  text += "\nname=" + escape(op.Name);
  text += "\npackage=" + escape(utf8FromPath(op.Package));
  text += "\nend\n";
  return text;
}

std::optional<PendingOperation> ParsePendingRecord(ByteSpan bytes) {
  const std::string whole(bytes.begin(), bytes.end());
  std::string_view text(whole);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  // Records written before phases were kept have no "phase" line: they are at the start.
  std::optional<PendingPhase> phase = PendingPhase::Restoring;
  if (lines.size() == 8 && lines[2].substr(0, 6) == "phase=") {
    phase = phaseFromWord(lines[2].substr(6));
    lines.erase(lines.begin() + 2);
  }
  if (lines.size() != 7 || lines.front() != kMagic || lines.back() != "end") return std::nullopt;
  auto value = [&lines](size_t i, std::string_view key) -> std::optional<std::string_view> {
    std::string_view line = lines[i];
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
      return std::nullopt;
    return line.substr(key.size() + 1);
  };
  auto kind = value(1, "operation");
  auto d1 = value(2, "unique_d1");
  auto d2 = value(3, "unique_d2");
  auto name = value(4, "name");
  auto package = lines[5] == "package=" ? std::optional<std::string_view>("") : value(5, "package");
  if (lines[4] == "name=") name = "";
  if (!kind || !phase || !d1 || !d2 || !name || !package) return std::nullopt;
  PendingOperation op;
  auto k = kindFromWord(*kind);
  auto v1 = parseInt(*d1);
  auto v2 = parseInt(*d2);
  auto n = unescape(*name);
  auto p = unescape(*package);
  if (!k || !v1 || !v2 || !n || !p) return std::nullopt;
  op.Kind = *k;
  op.Phase = *phase;
  op.UniqueD1 = *v1;
  op.UniqueD2 = *v2;
  op.Name = std::move(*n);
  op.Package = pathFromUtf8(*p);
  return op;
}

PendingOperation PendingInstallOf(const CStadiumEntry& entry) {
  PendingOperation op;
  op.Kind = PendingKind::Install;
  op.UniqueD1 = entry.UniqueD1;
  op.UniqueD2 = entry.UniqueD2;
  op.Name = entry.Name;
  op.Package = entry.Filename;
  return op;
}

PendingOperation PendingUninstallOf(const App& app, PendingKind kind) {
  PendingOperation op;
  op.Kind = kind;
  if (app.CurrentStadium) {
    op.UniqueD1 = app.CurrentStadium->UniqueD1;
    op.UniqueD2 = app.CurrentStadium->UniqueD2;
    op.Name = app.CurrentStadium->Name;
    op.Package = app.CurrentStadium->Filename;
  } else {
    const CurrentStadiumIds ids = LoadCurrentStadiumIds(app);
    op.UniqueD1 = ids.H1;
    op.UniqueD2 = ids.H2;
    if (auto e = libraryEntry(app, ids.H1, ids.H2)) {
      op.Name = e->Name;
      op.Package = e->Filename;
    }
  }
  return op;
}

std::optional<OperationRecord> OperationRecord::Begin(App& app, const PendingOperation& op) {
  const std::string text = FormatPendingRecord(op);
  const Bytes bytes(text.begin(), text.end());
  if (!fs::writeFileAtomic(PendingRecordPath(app), bytes)) return std::nullopt;
  return OperationRecord(app, op, fs::failedOperationCount());
}

bool OperationRecord::Advance(PendingPhase phase) {
  PendingOperation next = op_;
  next.Phase = phase;
  const std::string text = FormatPendingRecord(next);
  if (!fs::writeFileAtomic(PendingRecordPath(*app_), Bytes(text.begin(), text.end()))) return false;
  op_ = std::move(next);
  return true;
}

bool OperationRecord::End(bool whole) {
  if (!whole || fs::failedOperationCount() != failuresAtBegin_) return false;
  const auto path = PendingRecordPath(*app_);
  // Removed for good only once the folder says so; otherwise the next start finishes again,
  // which is safe.
  return fs::removeFile(path) && fs::flushFolder(path.parent_path());
}

void OperationRecord::Cancel() {
  const auto path = PendingRecordPath(*app_);
  if (fs::removeFile(path)) fs::flushFolder(path.parent_path());
}

std::optional<PendingOperation> CheckInterruptedOperation(App& app) {
  const auto path = PendingRecordPath(app);
  if (app.AppPath.empty() || !fs::fileExists(path)) return std::nullopt;
  {
    // A program working under the record right now holds the operation lock.
    auto lock = AcquireOperationLock(app.AppPath);
    if (!lock) return std::nullopt;
  }
  auto bytes = fs::readFile(path);
  if (!bytes) {
    // A passing error of the disk must not turn the record into one that cannot be parsed: that
    // would restore where the operation may have to be finished.
    PendingOperation unread;
    unread.Kind = PendingKind::Restore;
    unread.UniqueD1 = unread.UniqueD2 = -1;
    unread.Unread = true;
    return unread;
  }
  std::optional<PendingOperation> op = ParsePendingRecord(*bytes);
  if (!op) {
    PendingOperation unknown;
    unknown.Kind = PendingKind::Restore;
    unknown.UniqueD1 = unknown.UniqueD2 = -1;
    return unknown;
  }
  return op;
}

RecoverResult FinishInterrupted(App& app, const PendingOperation& op, RecoverChoice choice) {
  if (op.Unread) {
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE",
                         {PendingRecordPath(app).string()});
    return RecoverResult::Failed;
  }
  // Nothing is touched, leftovers included, before this program holds the game: another program
  // may be working on it right now, and its new files look like leftovers.
  auto lock = LockOperation(app);
  if (!lock) return RecoverResult::Failed;
  OpenGameFiles(app);
  // Leftovers first: a replacement cut off before its rename left its new file beside the old.
  // None of them holds anything the backup package does not: an installation replaces the
  // backup only once everything the old one put back is in the game's files, and an uninstall
  // deletes it only then.
  const bool gameClean = removeLeftoverTemps(app.GamePath, true);
  if (!removeLeftoverTemps(app.AppPath, false) || !gameClean) return RecoverResult::Failed;

  bool done = false;
  if (choice == RecoverChoice::Finish && op.Kind == PendingKind::Install) {
    StadiumEntryRef entry = findStadium(app, op);
    if (!entry) {
      app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_CANTFINDFILE",
                           {op.Package.empty() ? op.Name : op.Package.string()});
    } else {
      done = InstallStadium(app, *entry) == InstallResult::Done;
      if (done) {
        StadiumEntryRef listed = libraryEntry(app, op.UniqueD1, op.UniqueD2);
        app.CurrentStadium = listed ? listed : app.CurrentStadium;
      }
    }
  } else if (choice == RecoverChoice::Finish && op.Kind == PendingKind::Uninstall) {
    if (app.Stadiums.empty()) ScanLibrary(app, /*gameMissing=*/true);
    done = Uninstall(app) == UninstallResult::Done;
    if (done) app.CurrentStadium = nullptr;
  } else {
    if (app.Stadiums.empty()) ScanLibrary(app, /*gameMissing=*/true);
    PendingOperation about = op;
    about.Kind = PendingKind::Restore;
    done = RestoreOwnContent(app, about) == UninstallResult::Done;
    if (done) app.CurrentStadium = nullptr;
  }
  // Whatever ran has removed the record when it finished whole.
  return done && !fs::fileExists(PendingRecordPath(app)) ? RecoverResult::Done
                                                         : RecoverResult::Failed;
}

std::optional<RecoverResult> RecoverAtStartup(App& app) {
  if (app.GamePath.empty()) return std::nullopt;
  auto op = CheckInterruptedOperation(app);
  if (!op) return std::nullopt;
  if (op->Unread) {
    // Nothing to ask about: what was under way is not known this time.
    (void)FinishInterrupted(app, *op, RecoverChoice::Restore);
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.AppTitle});
    return RecoverResult::Failed;
  }
  const Answer answer = app.messenger().show(Icon::Question, Buttons::YesNo, "RECOVER_FOUND",
                                             {app.AppTitle, op->Name});
  const RecoverChoice choice =
      answer == Answer::Yes ? RecoverChoice::Finish : RecoverChoice::Restore;
  const RecoverResult result = FinishInterrupted(app, *op, choice);
  if (result == RecoverResult::Done)
    app.messenger().show(Icon::Information, Buttons::Ok, "RECOVER_DONE");
  else
    app.messenger().show(Icon::Exclamation, Buttons::Ok, "RECOVER_FAILED", {app.AppTitle});
  return result;
}

}  // namespace tw
