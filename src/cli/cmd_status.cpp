// status: the program's state as start-up leaves it, with every place looked at for the game.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/library/library.h"
#include "core/program/settings.h"
#include "core/state/game_location.h"
#include "core/state/game_state.h"
#include "core/state/operation_record.h"
#include "platform/file_io.h"

namespace tw::cli {

namespace {

// Gathers the program's state and writes it as one JSON document or as a column of labelled lines.
// cmdStatus loads the current stadium's identifiers, scans the library, checks for the backup file
// and an interrupted operation, and only then starts to print, so both forms show the same values.
// The small functions before it turn enumerators, the stadium, the state folder and a pending
// operation into text or JSON. A missing game does not cut the report short: it only adds a
// message and a failing exit status at the end.
std::string_view outcomeName(SearchOutcome outcome) {
  switch (outcome) {
    case SearchOutcome::Found:
      return "found";
    case SearchOutcome::NoFolder:
      return "no_folder";
    case SearchOutcome::NoGameProgram:
      return "no_game_program";
    case SearchOutcome::NotWritable:
      return "not_writable";
    case SearchOutcome::NoRegistryEntry:
      return "no_registry_entry";
    case SearchOutcome::DriveNotMapped:
      return "drive_not_mapped";
  }
  return "?";
}

// These words are the JSON values of "source" and do not follow the enumerators: Remembered is
// written as chosen_folder and Prefix as wine_prefix. Scripts may match on them, so an enumerator
// can be renamed but its word should stay.
std::string_view sourceName(SearchSource source) {
  switch (source) {
    case SearchSource::Override:
      return "override";
    case SearchSource::Remembered:
      return "chosen_folder";
    case SearchSource::Registry:
      return "registry";
    case SearchSource::Prefix:
      return "wine_prefix";
  }
  return "?";
}

// Wording for the text form only; the JSON form takes the shorter dataModeName.
std::string dataModeText(DataMode mode) {
  switch (mode) {
    case DataMode::Given:
      return "given (--app-dir or TURFWRIGHT_APP_DIR)";
    case DataMode::Portable:
      return "portable (beside the program)";
    case DataMode::Installed:
      return "installed (per-user data, state and configuration folders)";
  }
  return "?";
}

// The current stadium by name: the library entry with the identifiers the settings hold.
std::string currentStadiumText(const App& app, const CurrentStadiumIds& ids) {
  // The identifiers matter only when the library has no current entry. They then separate two
  // cases: default values mean no stadium is set, and others, such as 5 and 7, give "not in the
  // library (H1 5, H2 7)".
  if (const StadiumEntryRef& e = app.library.CurrentStadium)
    return e->Name + " (" + std::to_string(e->UniqueD1) + ":" + std::to_string(e->UniqueD2) + ")";
  const CurrentStadiumIds none;
  if (ids.h1 == none.h1 && ids.h2 == none.h2) return "none";
  return "not in the library (H1 " + std::to_string(ids.h1) + ", H2 " + std::to_string(ids.h2) +
         ")";
}

// Shared by the JSON and the text form, so both give the user the same commands; they must match
// the options cmdRecover accepts.
constexpr const char* kFinishCommand = "turfwright recover --finish";
constexpr const char* kRestoreCommand = "turfwright recover --restore";

// When "readable" is false, interruptedText names no stadium, so a reader should check that field
// before relying on the name and identifiers.
nlohmann::json interruptedJson(const PendingOperation& op) {
  return {{"operation", std::string(pendingKindName(op.kind))},
          {"phase", std::string(pendingPhaseName(op.phase))},
          {"readable", !op.unread},
          {"name", op.Name},
          {"unique_d1", op.UniqueD1},
          {"unique_d2", op.UniqueD2},
          {"package",
           op.package.empty() ? nlohmann::json(nullptr) : nlohmann::json(op.package.string())},
          {"text", interruptedText(op)},
          {"finish", kFinishCommand},
          {"restore", kRestoreCommand}};
}

// The game folder the state belongs to, as its identity file names it.
std::optional<std::filesystem::path> stateGameFolder(const App& app) {
  if (app.paths.stateFolder.empty()) return std::nullopt;
  // An empty result here means the state folder is known but no identity could be read from it.
  // Callers test stateFolder themselves first, to tell this from having no game at all.
  auto identity = readGameIdentity(app.paths.stateFolder);
  if (!identity) return std::nullopt;
  return identity->folder;
}

nlohmann::json stateJson(const App& app) {
  // Becomes a JSON null for the whole "state" value; with a state folder but no identity, only
  // "game_folder" is null.
  if (app.paths.stateFolder.empty()) return nullptr;
  const auto game = stateGameFolder(app);
  return {{"game_folder", game ? nlohmann::json(game->string()) : nlohmann::json(nullptr)},
          {"key", app.paths.gameKey},
          {"folder", app.paths.stateFolder.string()},
          {"backup_file", app.paths.BackupPath.string()}};
}

std::string stateText(const App& app) {
  if (app.paths.stateFolder.empty()) return "(no game)";
  const auto game = stateGameFolder(app);
  // The folder can be unknown while the key and state folder are known, so those two are printed
  // either way.
  return (game ? game->string() : std::string("(nothing kept yet)")) + " (key " +
         app.paths.gameKey + ", in " + app.paths.stateFolder.string() + ")";
}

}  // namespace

int cmdStatus(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "status", args, {{"--json"}}, status);
  if (!parsed) return status;
  if (!parsed->positional.empty())
    return usageError(ctx, "status", "status: unexpected argument " + parsed->positional[0]);
  const bool json = parsed->has("--json");
  App* app = ctx.app();
  if (!app) return kExitFailed;
  const bool gameFound = !app->paths.GamePath.empty();
  // Kept apart from the library entry, so that the report can still show H1 and H2 when the scan
  // finds no stadium for them.
  const CurrentStadiumIds ids = loadCurrentStadiumIds(*app);
  // Only to name the current stadium: the scan of a program that looks, pictures unchecked.
  scanLibraryOnly(*app);
  const bool backupPresent = fs::fileExists(app->paths.BackupPath);
  const std::vector<std::string> searched = describeGameSearch(*app);
  // Only looked at: recovering is for `recover` and the commands that change the game.
  const std::optional<PendingOperation> interrupted = checkInterruptedOperation(*app);

  if (json) {
    nlohmann::json steps = nlohmann::json::array();
    // Step i is paired with searched[i], so describeGameSearch must return at least one line per
    // step, in the order of gameSearchSteps. A change that merges or drops lines there would read
    // past the end here.
    for (size_t i = 0; i < app->paths.gameSearchSteps.size(); ++i) {
      const SearchStep& step = app->paths.gameSearchSteps[i];
      steps.push_back({
          {"source", std::string(sourceName(step.source))},
          {"prefix_kind", step.prefixKind
                              ? nlohmann::json(std::string(prefixKindName(*step.prefixKind)))
                              : nlohmann::json(nullptr)},
          {"place", step.place.string()},
          {"game_dir", step.gameDir.string()},
          {"outcome", std::string(outcomeName(step.outcome))},
          {"text", searched[i]},
      });
    }
    // "current_stadium" is null both when none is set and when the library lacks it; "h1" and "h2"
    // tell the two apart.
    nlohmann::json doc = {
        {"edition", std::string(app->edition().Name)},
        {"game_title", app->language.GameTitle},
        {"game_dir",
         gameFound ? nlohmann::json(app->paths.GamePath.string()) : nlohmann::json(nullptr)},
        {"game_search", steps},
        {"data_mode", std::string(dataModeName(app->paths.mode))},
        {"app_dir", app->paths.AppPath.string()},
        {"locale_dir", app->paths.localeFolder().string()},
        {"language_file", app->preferences.LocaleFile},
        {"database_editing", app->preferences.DBEditEnabled},
        {"current_stadium", app->library.CurrentStadium
                                ? nlohmann::json(app->library.CurrentStadium->Name)
                                : nlohmann::json(nullptr)},
        {"h1", ids.h1},
        {"h2", ids.h2},
        {"backup_file", app->paths.BackupPath.string()},
        {"backup_present", backupPresent},
        {"state", stateJson(*app)},
        {"settings", app->settings().location()},
        {"interrupted", interrupted ? interruptedJson(*interrupted) : nlohmann::json(nullptr)},
    };
    // Paths and names may hold bytes that are not UTF-8; they come out as U+FFFD instead of making
    // dump throw.
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    ctx.out << "edition:          " << app->edition().Name << " (" << app->language.GameTitle
            << ")\n"
            << "game folder:      " << (gameFound ? app->paths.GamePath.string() : "(not found)")
            << '\n';
    // Only the first line carries the label; the rest are indented by the same 18 columns to stay
    // aligned.
    for (size_t i = 0; i < searched.size(); ++i)
      ctx.out << (i == 0 ? "searched:         " : "                  ") << searched[i] << '\n';
    // With no search lines the label would be missing, so a message from the language file takes
    // its place.
    if (searched.empty())
      ctx.out << "searched:         " << app->messenger().text("NOTFOUND_NONE") << '\n';
    ctx.out << "data folders:     " << dataModeText(app->paths.mode) << '\n'
            << "app folder:       " << app->paths.AppPath.string() << '\n'
            << "language files:   " << app->paths.localeFolder().string() << '\n'
            << "language file:    " << app->preferences.LocaleFile << '\n'
            << "database editing: " << (app->preferences.DBEditEnabled ? "on" : "off") << '\n'
            << "current stadium:  " << currentStadiumText(*app, ids) << '\n'
            << "state of game:    " << stateText(*app) << '\n'
            << "backup file:      " << app->paths.BackupPath.string()
            << (backupPresent ? " (present)" : " (absent)") << '\n'
            << "settings:         " << app->settings().location() << '\n'
            << "interrupted:      ";
    // Completes the "interrupted:" line begun above, so each branch must end it with a newline.
    if (interrupted) {
      ctx.out << interruptedText(*interrupted) << ", cut off while "
              << pendingPhaseName(interrupted->phase) << '\n'
              << "                  finish it: " << kFinishCommand << '\n'
              << "                  undo it:   " << kRestoreCommand << '\n';
    } else {
      ctx.out << "none\n";
    }
  }
  // Comes after both forms, so with --json the document is already complete on ctx.out when the
  // message is shown, and a script gets it along with kExitFailed.
  if (!gameFound) {
    // The state is shown all the same, so the user sees where the game was looked for.
    app->messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app->language.GameTitle});
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace tw::cli
