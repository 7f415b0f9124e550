/*
 * Hands a package's file to the caller's trash function and returns each outcome with its finished
 * message, showing none itself. The refusals that depend on the entry come before the operation
 * lock, so they are given even while the lock is taken. The list in app.library is not touched
 * here. A separate filter matches entries by text.
 */
#include "core/library/remove_package.h"

#include <algorithm>

#include "core/program/game_session.h"

namespace tw {

RemoveOutcome removeFromLibrary(App& app, const CStadiumEntry& entry, const TrashMover& trash) {
  auto text = [&](std::string_view key, const MessageArgs& args) {
    return app.messenger().text(key, args);
  };
  // Compares identifiers, not pointers or paths, so another copy of the installed package is
  // refused too.
  if (app.library.CurrentStadium && app.library.CurrentStadium->UniqueD1 == entry.UniqueD1 &&
      app.library.CurrentStadium->UniqueD2 == entry.UniqueD2)
    return {RemoveResult::Current, text("REMOVE_CURRENT", {entry.Name})};
  // The scan keeps one base package only: this is the last one.
  if (entry.UniqueD1 == 0) return {RemoveResult::BasePackage, text("REMOVE_BASE", {entry.Name})};
  auto lock = lockOperation(app);
  if (!lock) return {RemoveResult::Busy, text("ERR_RUNNING", {app.language.AppTitle})};
  const Status moved = trash(entry.Filename);
  if (!moved.ok()) {
    const ErrorCause cause = moved.error().cause();
    const std::string why = text(causeKey(cause), {std::to_string(moved.error().code)});
    return {RemoveResult::TrashFailed,
            text("REMOVE_FAILED", {entry.Name, entry.Filename.string(), why})};
  }
  return {RemoveResult::Removed, text("REMOVE_DONE", {entry.Name, entry.Filename.string()})};
}

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holds(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char a, char b) { return lowerAscii(a) == lowerAscii(b); }) != text.end();
}

}  // namespace

bool matchesLibraryFilter(const CStadiumEntry& entry, std::string_view filter) {
  // The empty test is needed: std::search in an empty text returns its end, so an entry without
  // name and location would otherwise fail an empty filter.
  return filter.empty() || holds(entry.Name, filter) || holds(entry.Location, filter);
}

}  // namespace tw
