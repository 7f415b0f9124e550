/*
 * Joins the user's settings, the edition's names and the environment into the inputs of the game
 * search, into messages about its outcome, and into a plan for starting the game. makeGameQuery
 * only fills in a query, and planGameLaunch only describes a start: neither searches for the game
 * folder nor runs anything. planGameLaunch expects app.paths.GamePath to be set already, and
 * reports what it lacks in plan.problem.
 */
#include "core/state/game_location.h"

#include <cstdlib>
#include <system_error>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/program/settings.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "platform/path_text.h"
#include "platform/wine_prefixes.h"

namespace tw {

namespace {

namespace stdfs = std::filesystem;

// An empty value counts as not set, so callers can fall through to their next choice with value_or
// or an if.
std::optional<std::string> setting(const App& app, std::string_view key) {
  auto value = app.settings().get(ProgramTitle, settingsSection(app.edition()), key);
  if (value && value->empty()) return std::nullopt;
  return value;
}

#ifndef _WIN32
std::optional<std::string> environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}
#endif

// The test for a regular file is needed beside X_OK, because folders usually carry the execute
// permission too. With the error_code overload, a path that cannot be examined gives false instead
// of an exception.
bool isExecutableFile(const stdfs::path& file) {
  std::error_code ec;
#ifdef _WIN32
  return stdfs::is_regular_file(file, ec);
#else
  return stdfs::is_regular_file(file, ec) && ::access(file.c_str(), X_OK) == 0;
#endif
}

}  // namespace

GameQuery makeGameQuery(const App& app, const std::optional<stdfs::path>& override,
                        const std::optional<stdfs::path>& winePrefix) {
  GameQuery query;
  query.registryKey = std::string(app.edition().GameRegistryKey);
  query.exeName = std::string(app.edition().GameExeName);
  query.override = override;
  // Read even when winePrefix is given: that argument narrows the prefixes searched, not the
  // remembered folder.
  if (auto dir = setting(app, kGameDirKey)) query.remembered = stdfs::path(*dir);
  if (winePrefix) {
    // Only the given prefix: nothing of the user's own home is looked at.
    query.places.winePrefix = *winePrefix;
  } else {
    query.places = PrefixPlaces::fromEnvironment();
    if (auto list = setting(app, kWinePrefixesKey))
      query.places.fromSettings = splitFolderList(*list);
  }
  return query;
}

bool rememberGameFolder(App& app, const stdfs::path& folder) {
  return app.settings()
      .set(ProgramTitle, settingsSection(app.edition()), kGameDirKey, folder.string())
      .ok();
}

MessageText searchOutcomeText(const App& app, const SearchStep& step) {
  const std::string exe(app.edition().GameExeName);
  switch (step.outcome) {
    case SearchOutcome::Found:
      return {"SEARCH_FOUND", {step.gameDir.string()}};
    case SearchOutcome::NoFolder:
      return {"SEARCH_NOFOLDER", {step.gameDir.string()}};
    case SearchOutcome::NoGameProgram:
      // The program's name comes before the folder here, while chosenFolderRefusal puts it last;
      // the order of the arguments belongs to the message key.
      return {"SEARCH_NOPROGRAM", {exe, step.gameDir.string()}};
    case SearchOutcome::NotWritable:
      return {"SEARCH_NOTWRITABLE", {step.gameDir.string()}};
    case SearchOutcome::NoRegistryEntry:
      return {"SEARCH_NOENTRY", {}};
    case SearchOutcome::DriveNotMapped:
      return {"SEARCH_NODRIVE", {}};
  }
  // Reached only by a value outside the cases above. The switch has no default, so a compiler can
  // warn when a new outcome is not handled.
  return {"SEARCH_NOENTRY", {}};
}

MessageText chosenFolderRefusal(const App& app, const stdfs::path& folder, SearchOutcome outcome) {
  const std::string exe(app.edition().GameExeName);
  // Every outcome but NotWritable is reported as a folder without the game.
  if (outcome == SearchOutcome::NotWritable)
    return {"ERR_GAMEFOLDERREADONLY", {folder.string(), app.language.GameTitle}};
  return {"ERR_GAMEFOLDERNOGAME", {folder.string(), app.language.GameTitle, exe}};
}

std::vector<std::string> describeGameSearch(const App& app) {
  std::vector<std::string> lines;
  for (const SearchStep& step : app.paths.gameSearchSteps) {
    const MessageText outcome = searchOutcomeText(app, step);
    lines.push_back(describeSearchPlace(step) + ": " +
                    app.messenger().text(outcome.key, outcome.args));
  }
  return lines;
}

std::optional<stdfs::path> findExecutable(const std::string& command,
                                          const std::string& pathVariable) {
  if (command.empty()) return std::nullopt;
  // A command with a slash skips the PATH folders altogether; a relative one such as "bin/wine" is
  // then resolved against the current folder.
  if (command.find('/') != std::string::npos) {
    if (isExecutableFile(command)) return stdfs::path(command);
    return std::nullopt;
  }
  for (const stdfs::path& folder : splitFolderList([&] {
         // splitFolderList is used here with ";" as the separator, so "/usr/local/bin:/usr/bin" is
         // passed as "/usr/local/bin;/usr/bin". The folders are tried in that order and the first
         // match wins.
         std::string list = pathVariable;
         for (char& c : list)
           if (c == ':') c = ';';
         return list;
       }())) {
    const stdfs::path candidate = folder / command;
    if (isExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

// On Windows the game's program is started directly: no Wine to look for along the PATH.
LaunchPlan planGameLaunch(const App& app,
                          [[maybe_unused]] const std::optional<std::string>& pathVariable) {
  LaunchPlan plan;
  const std::string exeName(app.edition().GameExeName);
  const std::optional<stdfs::path> resolved = resolveGamePath(app.paths.GamePath, exeName);
  // Filled in even when nothing was resolved, so the plan still names the file that was expected.
  plan.exe = resolved ? *resolved : app.paths.GamePath / exeName;
  plan.workDir = app.paths.GamePath;
  // A folder bearing the program's name counts as a missing program.
  if (!resolved || !fs::fileExists(plan.exe) || fs::isFolder(plan.exe)) {
    plan.problem = LaunchPlan::Problem::GameProgramMissing;
    return plan;
  }
#ifdef _WIN32
  plan.program = utf8FromPath(plan.exe);
  return plan;
#else
  plan.wineCommand =
      environment("TURFWRIGHT_WINE").value_or(setting(app, kWineCommandKey).value_or("wine"));
  // The fallback folders serve only when PATH is unset or empty; a pathVariable given by the
  // caller is used as it is, even when empty.
  const std::string path =
      pathVariable ? *pathVariable : environment("PATH").value_or("/usr/bin:/bin");
  const std::optional<stdfs::path> wine = findExecutable(plan.wineCommand, path);
  if (!wine) {
    plan.problem = LaunchPlan::Problem::WineMissing;
    return plan;
  }
  // Wine is what gets started, and the game's program file is its only argument.
  plan.program = wine->string();
  plan.args = {plan.exe.string()};
  // The first source that gives a prefix wins, so a WINEPREFIX left in the environment cannot
  // override the prefix that holds the game. When none does, winePrefix stays nullopt.
  if (auto chosen = setting(app, kWinePrefixKey))
    plan.winePrefix = stdfs::path(*chosen);
  else if (auto holding = prefixHoldingFolder(app.paths.GamePath))
    plan.winePrefix = *holding;
  else if (auto variable = environment("WINEPREFIX"))
    plan.winePrefix = stdfs::path(*variable);
  return plan;
#endif
}

}  // namespace tw
