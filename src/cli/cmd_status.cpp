// status: the program's state as start-up leaves it.
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/commands.h"
#include "core/settings.h"
#include "platform/file_io.h"

namespace tw::cli {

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
  App* app = ctx.appWithGame();
  if (!app) return kExitFailed;
  const CurrentStadiumIds ids = LoadCurrentStadiumIds(*app);
  const bool backupPresent = fs::fileExists(app->BackupPath);

  if (json) {
    nlohmann::json doc = {
        {"edition", std::string(app->Edition().Name)},
        {"game_title", app->GameTitle},
        {"game_dir", app->GamePath.string()},
        {"app_dir", app->AppPath.string()},
        {"language_file", app->LocaleFile},
        {"database_editing", app->DBEditEnabled},
        {"h1", ids.H1},
        {"h2", ids.H2},
        {"backup_file", app->BackupPath.string()},
        {"backup_present", backupPresent},
        {"settings", app->settings().location()},
    };
    ctx.out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return kExitOk;
  }
  ctx.out << "edition:          " << app->Edition().Name << " (" << app->GameTitle << ")\n"
          << "game folder:      " << app->GamePath.string() << '\n'
          << "app folder:       " << app->AppPath.string() << '\n'
          << "language file:    " << app->LocaleFile << '\n'
          << "database editing: " << (app->DBEditEnabled ? "on" : "off") << '\n'
          << "current stadium:  H1 " << ids.H1 << ", H2 " << ids.H2 << '\n'
          << "backup file:      " << app->BackupPath.string()
          << (backupPresent ? " (present)" : " (absent)") << '\n'
          << "settings:         " << app->settings().location() << '\n';
  return kExitOk;
}

}  // namespace tw::cli
