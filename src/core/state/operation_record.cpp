/*
 * Turns an operation on the game into a small text record beside the backup package, and reads it
 * back at start-up to learn whether work was cut off. An operation is described by one of the
 * pendingInstallOf or pendingUninstallOf functions, put on disk by start, rewritten by advance as
 * its phase changes and removed by finish. Formatting and parsing mirror each other line by line,
 * so a change to one needs the same change in the other. A record that is read but does not parse
 * becomes a Restore.
 */
#include "core/state/operation_record.h"

#include <charconv>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "core/program/settings.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/path_text.h"

namespace tw {

namespace {

// Must be the whole first line of a record: parsePendingRecord refuses any other text there, so
// changing it makes records already on disk unparsable.
constexpr std::string_view kMagic = "turfwright-pending 1";

}  // namespace

std::string_view pendingKindName(PendingKind kind) {
  switch (kind) {
    case PendingKind::Install:
      return "install";
    case PendingKind::Uninstall:
      return "uninstall";
    case PendingKind::Restore:
      return "restore";
  }
  // Reached only by a value outside the enumeration.
  return "restore";
}

std::string_view pendingPhaseName(PendingPhase phase) {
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

namespace {

// Must accept exactly the words pendingPhaseName gives; a phase added there but not here would
// make its records unparsable.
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
    // Where char is signed, a UTF-8 byte of 0x80 or more is negative and would pass the test for
    // control characters; unsigned, it is kept as it is. A line feed (0x0A) becomes %0A, and a
    // percent sign (0x25) becomes %25.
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
    // Two digits must follow the percent sign: "%4" is refused, while in "%41" the last index is
    // 2, below the size 3, and gives "A".
    if (i + 2 >= text.size()) return std::nullopt;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
    if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
    out += static_cast<char>(value);
    i += 2;
  }
  return out;
}

std::optional<int32_t> parseInt(std::string_view text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" stops early, and an empty text or one beyond 32 bits
  // sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::filesystem::path pendingRecordPath(const App& app) {
  std::filesystem::path path = app.paths.BackupPath;
  // Appends to the file name itself, where /= would make a folder of the backup package.
  path += ".pending";
  return path;
}

std::string formatPendingRecord(const PendingOperation& op) {
  std::string text(kMagic);
  text += "\noperation=";
  text += pendingKindName(op.kind);
  text += "\nphase=";
  text += pendingPhaseName(op.phase);
  text += "\nunique_d1=" + std::to_string(op.UniqueD1);
  text += "\nunique_d2=" + std::to_string(op.UniqueD2);
  text += "\nname=" + escape(op.Name);
  text += "\npackage=" + escape(utf8FromPath(op.package));
  // Left out only when both numbers are -2, the value the parser assumes when the line is missing.
  if (op.previousD1 != -2 || op.previousD2 != -2)
    text += "\nprevious=" + std::to_string(op.previousD1) + ":" + std::to_string(op.previousD2);
  text += "\nend\n";
  return text;
}

std::optional<PendingOperation> parsePendingRecord(ByteSpan bytes) {
  // The lines and the values cut from them are views into this copy, so it must outlive them;
  // unescape and pathFromUtf8 make what is returned independent of it.
  const std::string whole(bytes.begin(), bytes.end());
  std::string_view text(whole);
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    // Each line, "end" included, must close with a line feed, so a file that lost even its last
    // byte is refused.
    if (nl == std::string_view::npos) return std::nullopt;  // cut short
    lines.push_back(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  // Records written before the previous stadium was kept have no "previous" line.
  std::optional<std::pair<int32_t, int32_t>> previous = std::pair<int32_t, int32_t>{-2, -2};
  // Taken out before the phase, because the counts below rely on it: a full record has 9 lines, 8
  // without this one and 7 once the phase is gone too.
  if (lines.size() >= 2 && lines[lines.size() - 2].substr(0, 9) == "previous=") {
    const std::string_view ids = lines[lines.size() - 2].substr(9);
    const size_t colon = ids.find(':');
    auto d1 = colon == std::string_view::npos ? std::nullopt : parseInt(ids.substr(0, colon));
    auto d2 = colon == std::string_view::npos ? std::nullopt : parseInt(ids.substr(colon + 1));
    // A line that is present but malformed empties the optional, which refuses the record instead
    // of passing for an unknown stadium.
    previous = d1 && d2 ? std::optional(std::pair{*d1, *d2}) : std::nullopt;
    lines.erase(lines.end() - 2);
  }
  if (!previous) return std::nullopt;
  // Records written before phases were kept have no "phase" line: they are at the start.
  std::optional<PendingPhase> phase = PendingPhase::Restoring;
  if (lines.size() == 8 && lines[2].substr(0, 6) == "phase=") {
    phase = phaseFromWord(lines[2].substr(6));
    lines.erase(lines.begin() + 2);
  }
  if (lines.size() != 7 || lines.front() != kMagic || lines.back() != "end") return std::nullopt;
  auto value = [&lines](size_t i, std::string_view key) -> std::optional<std::string_view> {
    std::string_view line = lines[i];
    // The length test comes first so that line[key.size()] stays within the line.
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
  op.kind = *k;
  op.phase = *phase;
  op.UniqueD1 = *v1;
  op.UniqueD2 = *v2;
  op.Name = std::move(*n);
  op.package = pathFromUtf8(*p);
  op.previousD1 = previous->first;
  op.previousD2 = previous->second;
  return op;
}

PendingOperation pendingInstallOf(const CStadiumEntry& entry) {
  PendingOperation op;
  op.kind = PendingKind::Install;
  op.UniqueD1 = entry.UniqueD1;
  op.UniqueD2 = entry.UniqueD2;
  op.Name = entry.Name;
  op.package = entry.Filename;
  return op;
}

// Call this before OperationRecord::start, which overwrites the record read here. If a cut-off
// installation began at stadium 3:4, its record says previous=3:4, and that pair is kept even if
// the settings now name another stadium.
PendingOperation pendingInstallOf(const App& app, const CStadiumEntry& entry) {
  PendingOperation op = pendingInstallOf(entry);
  // An installation that recovers a cut-off one keeps where that one started: the settings may
  // already name the stadium it was installing (its end was cut after they were saved), and a
  // restore must still go back to where the player was.
  const auto recordPath = pendingRecordPath(app);
  if (auto bytes = fs::fileExists(recordPath) ? fs::readFile(recordPath).take() : std::nullopt)
    if (auto recorded = parsePendingRecord(*bytes);
        recorded && (recorded->previousD1 != -2 || recorded->previousD2 != -2)) {
      op.previousD1 = recorded->previousD1;
      op.previousD2 = recorded->previousD2;
      return op;
    }
  const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
  op.previousD1 = ids.h1;
  op.previousD2 = ids.h2;
  return op;
}

// The previous stadium stays at -2, so no such line is written. Without a current entry the ids
// come from the settings, and name and package stay empty if the library lacks that stadium.
PendingOperation pendingUninstallOf(const App& app, PendingKind kind) {
  PendingOperation op;
  op.kind = kind;
  if (app.library.CurrentStadium) {
    op.UniqueD1 = app.library.CurrentStadium->UniqueD1;
    op.UniqueD2 = app.library.CurrentStadium->UniqueD2;
    op.Name = app.library.CurrentStadium->Name;
    op.package = app.library.CurrentStadium->Filename;
  } else {
    const CurrentStadiumIds ids = loadCurrentStadiumIds(app);
    op.UniqueD1 = ids.h1;
    op.UniqueD2 = ids.h2;
    if (auto e = app.library.find(ids.h1, ids.h2)) {
      op.Name = e->Name;
      op.package = e->Filename;
    }
  }
  return op;
}

std::optional<OperationRecord> OperationRecord::start(App& app, const PendingOperation& op) {
  const std::string text = formatPendingRecord(op);
  const Bytes bytes(text.begin(), text.end());
  // The object exists only if the record was written, so holding one proves that the operation was
  // announced.
  if (!fs::writeFileAtomic(pendingRecordPath(app), bytes)) return std::nullopt;
  return OperationRecord(app, op);
}

bool OperationRecord::advance(PendingPhase phase) {
  if (phase == op_.phase) return true;  // the record on disk says so already
  PendingOperation next = op_;
  next.phase = phase;
  const std::string text = formatPendingRecord(next);
  if (!fs::writeFileAtomic(pendingRecordPath(*app_), Bytes(text.begin(), text.end()))) return false;
  // Updated only after the write succeeded, so op_ keeps matching the last record written and a
  // failed advance can be tried again.
  op_ = std::move(next);
  return true;
}

// Call it after the last change to the game: once the record is gone, the next start sees nothing
// to recover.
bool OperationRecord::finish(bool whole) {
  if (!whole) return false;
  const auto path = pendingRecordPath(*app_);
  // Removed for good only once the folder says so; otherwise the next start finishes again,
  // which is safe.
  return fs::removeFile(path) && fs::flushFolder(path.parent_path());
}

std::optional<PendingOperation> checkInterruptedOperation(App& app) {
  const auto path = pendingRecordPath(app);
  if (app.paths.AppPath.empty() || !fs::fileExists(path)) return std::nullopt;
  {
    // A program working under the record right now holds the operation lock.
    auto lock = acquireOperationLock(app.paths.AppPath);
    // The lock is only tried here, not kept for the caller, who must take it again before changing
    // the game.
    if (!lock) return std::nullopt;
  }
  auto bytes = fs::readFile(path);
  if (!bytes) {
    // A passing error of the disk must not turn the record into one that cannot be parsed: that
    // would restore where the operation may have to be finished.
    PendingOperation unread;
    unread.kind = PendingKind::Restore;
    unread.UniqueD1 = unread.UniqueD2 = -1;
    unread.unread = true;
    return unread;
  }
  std::optional<PendingOperation> op = parsePendingRecord(*bytes);
  // The ids -1 stand for an unknown stadium; unread stays false, which tells this case from the
  // failed read above.
  if (!op) {
    PendingOperation unknown;
    unknown.kind = PendingKind::Restore;
    unknown.UniqueD1 = unknown.UniqueD2 = -1;
    return unknown;
  }
  return op;
}

}  // namespace tw
