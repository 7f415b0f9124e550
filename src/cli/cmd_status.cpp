// status: the program's state as start-up leaves it, with every place looked at for the game.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "core/game_location.h"
#include "core/settings.h"
#include "platform/file_io.h"

namespace tw::cli {

namespace {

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

}  // namespace

int cmdStatus(CliContext& ctx, const CommandArgs& args) {
  bool json = false;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      ctx.err << "turfwright: status takes only --json\n";
      return kExitUsage;
    }
  }
  App* app = ctx.app();
  if (!app) return kExitFailed;
  const bool gameFound = !app->paths.GamePath.empty();
  const CurrentStadiumIds ids = loadCurrentStadiumIds(*app);
  const bool backupPresent = fs::fileExists(app->paths.BackupPath);
  const std::vector<std::string> searched = describeGameSearch(*app);

  if (json) {
    nlohmann::json steps = nlohmann::json::array();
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
        {"h1", ids.h1},
        {"h2", ids.h2},
        {"backup_file", app->paths.BackupPath.string()},
        {"backup_present", backupPresent},
        {"settings", app->settings().location()},
    };
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    ctx.out << "edition:          " << app->edition().Name << " (" << app->language.GameTitle
            << ")\n"
            << "game folder:      " << (gameFound ? app->paths.GamePath.string() : "(not found)")
            << '\n';
    for (size_t i = 0; i < searched.size(); ++i)
      ctx.out << (i == 0 ? "searched:         " : "                  ") << searched[i] << '\n';
    if (searched.empty())
      ctx.out << "searched:         " << app->messenger().text("NOTFOUND_NONE") << '\n';
    ctx.out << "data folders:     " << dataModeText(app->paths.mode) << '\n'
            << "app folder:       " << app->paths.AppPath.string() << '\n'
            << "language files:   " << app->paths.localeFolder().string() << '\n'
            << "language file:    " << app->preferences.LocaleFile << '\n'
            << "database editing: " << (app->preferences.DBEditEnabled ? "on" : "off") << '\n'
            << "current stadium:  H1 " << ids.h1 << ", H2 " << ids.h2 << '\n'
            << "backup file:      " << app->paths.BackupPath.string()
            << (backupPresent ? " (present)" : " (absent)") << '\n'
            << "settings:         " << app->settings().location() << '\n';
  }
  if (!gameFound) {
    // The state is shown all the same, so the user sees where the game was looked for.
    app->messenger().show(Icon::Stop, Buttons::Ok, "ERR_NOTINSTALLED", {app->language.GameTitle});
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace tw::cli
