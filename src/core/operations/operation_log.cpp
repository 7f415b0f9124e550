/*
 * Writes the text record of one operation and lists the records already on disk. Creating an
 * OperationLog makes the folder, picks a name that sorts after the earlier ones and writes the
 * heading; the plan, result and check methods then build text and pass it through line(), which
 * feeds both the file and the echo. The plan goes in before the work and check() runs after it,
 * since check() measures the places again and compares them with the same plan. File errors are
 * not reported to the caller.
 */
#include "core/operations/operation_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "core/game/place_reader.h"
#include "core/program/version.h"
#include "platform/codepage.h"

namespace tw {

namespace {

// UTC keeps names in order when the local clock shifts. The text must fit 64 bytes with its
// terminator; the longer format used here gives 23 characters.
std::string utcTime(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char text[64] = {};
  std::strftime(text, sizeof text, format, &parts);
  return text;
}

// An absent size prints as "none", which keeps a missing place apart from an empty one, shown as
// 0.
std::string sizeText(const std::optional<uint64_t>& size) {
  return size ? std::to_string(*size) : std::string("none");
}

}  // namespace

std::filesystem::path logFolder(const App& app) {
  return app.paths.BackupPath.parent_path() / "logs";
}

std::vector<std::filesystem::path> listLogs(const App& app) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // A folder that is missing or cannot be opened sets ec, so the loop ends at once and the list is
  // empty.
  for (std::filesystem::directory_iterator it(logFolder(app), ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".log") out.push_back(it->path());
  // Sorting by path is sorting by time, because the date, time and counter in the names are
  // zero-padded.
  std::sort(out.begin(), out.end());
  return out;
}

std::string_view placeActionName(PlaceAction action) {
  switch (action) {
    case PlaceAction::Restore:
      return "restore";
    case PlaceAction::Remove:
      return "remove";
    case PlaceAction::Write:
      return "write";
    case PlaceAction::Skip:
      return "skip";
  }
  return "?";
}

std::string describePlace(const PlannedPlace& place) {
  std::string text = std::string(placeActionName(place.action)) + " " + place.path.string();
  if (!place.entryName.empty()) text += " : " + cp1252ToUtf8(place.entryName);
  // A skipped place has no size change to show, so its line ends with the reason instead.
  if (place.action == PlaceAction::Skip) return text + " (" + place.note + ")";
  // A write that grows a place from 1000 to 1200 bytes reads "1000 -> 1200 bytes".
  text += "  " + sizeText(place.currentSize) + " -> ";
  text += place.action == PlaceAction::Remove ? "none" : std::to_string(place.newSize);
  text += " bytes";
  if (place.moves) text += ", moves";
  if (place.backedUp) text += ", backup keeps " + std::to_string(place.backupSize) + " bytes";
  return text;
}

OperationLog::OperationLog(const App& app, std::string_view operation, std::string_view stadium,
                           Echo echo)
    : echo_(std::move(echo)) {
  std::error_code ec;
  const std::filesystem::path folder = logFolder(app);
  std::filesystem::create_directories(folder, ec);
  // The time to the second orders the logs, and a number after it the operations of one second:
  // one more than the highest that second has so far.
  const std::string second = utcTime("%Y%m%d-%H%M%S");
  int number = 0;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // After "20240102-030405-007-install.log", atoi starts past the dash, stops at the next one
    // and gives 7, so number becomes 8. The operation's name plays no part, so different
    // operations share one count.
    if (name.size() > second.size() + 4 && name.compare(0, second.size(), second) == 0)
      number = std::max(number, std::atoi(name.c_str() + second.size() + 1) + 1);
  }
  char counter[16];
  std::snprintf(counter, sizeof counter, "%03d", std::min(number, 999));
  path_ = folder / (second + "-" + counter + "-" + std::string(operation) + ".log");
  // Binary mode keeps line ends as a single '\n' on Windows too.
  file_.open(path_, std::ios::out | std::ios::binary);
  line("turfwright " + std::string(kProgramVersionText) + ": " + std::string(operation) + " \"" +
       std::string(stadium) + "\" at " + utcTime("%Y-%m-%d %H:%M:%S UTC"));
  line("game folder: " + app.paths.GamePath.string());
  line("backup: " + app.paths.BackupPath.string());
}

void OperationLog::line(const std::string& text) {
  // After a failed open or write the stream tests false: the file is passed over, but the echo
  // still gets the line.
  if (file_) {
    file_ << text << '\n';
    // Flushing each line hands it to the system at once, so it outlives a crash of the program.
    file_.flush();
  }
  if (echo_) echo_(text);
}

void OperationLog::plan(const PlanResult& planned) {
  if (!planned.plan) {
    line("plan: none (" + planned.error + ")");
    return;
  }
  const OperationPlan& plan = *planned.plan;
  for (const PlannedPlace& place : plan.places) line("plan: " + describePlace(place));
  line("plan: " + std::to_string(plan.bytesWritten) + " bytes to write, backup " +
       std::to_string(plan.backupFileSize) + " bytes");
  for (const VolumeNeed& volume : plan.volumes)
    line("space: " + volume.folder.string() + " needs " + std::to_string(volume.needed) +
         " bytes, " + sizeText(volume.available) + " free");
}

void OperationLog::result(const std::string& text) {
  line("result: " + text);
}

void OperationLog::check(App& app, const PlanResult& planned) {
  if (!planned.plan) return;
  (void)app;
  PlaceReader reader;
  // The size each place ends with: the last step of the plan on it.
  std::vector<const PlannedPlace*> last;
  for (const PlannedPlace& place : planned.plan->places) {
    if (place.action == PlaceAction::Skip) continue;
    auto same = std::find_if(last.begin(), last.end(), [&](const PlannedPlace* p) {
      return p->path == place.path && p->entryName == place.entryName;
    });
    // A place restored to 500 bytes and then written with 800 is kept once, expecting 800.
    if (same != last.end())
      *same = &place;
    else
      last.push_back(&place);
  }
  for (const PlannedPlace* place : last) {
    std::optional<uint64_t> now;
    // A database is measured as a whole file; other places go through the reader, which can look
    // inside archives.
    if (place->kind == PlaceKind::Database) {
      now = fs::fileSize(place->path);
    } else {
      ScriptTarget target;
      target.archive = place->kind == PlaceKind::ArchiveEntry;
      target.path = place->path;
      target.entryName = place->entryName;
      const PlaceContent content = reader.read(target, PlaceRead::Declared);
      if (content.state == PlaceContent::State::Present) now = content.contentSize;
    }
    // A removed place expects no size, and two empty optionals compare equal, so finding nothing
    // there counts as planned.
    const std::optional<uint64_t> expected =
        place->action == PlaceAction::Remove ? std::nullopt : std::optional(place->newSize);
    std::string text = "after: " + place->path.string();
    if (!place->entryName.empty()) text += " : " + cp1252ToUtf8(place->entryName);
    text += "  " + sizeText(now) + " bytes";
    text += now == expected ? " (as planned)" : " (planned " + sizeText(expected) + ")";
    line(text);
  }
}

}  // namespace tw
