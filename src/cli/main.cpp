// turfwright: the command-line program. Global options, then one command.
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal_host.h"
#include "core/edition.h"
#include "core/startup.h"
#include "platform/path_text.h"
#include "platform/program_text.h"
#include "platform/settings_store.h"

namespace tw::cli {

namespace {

constexpr const char* kUsage = R"(usage: turfwright [GLOBAL OPTIONS] COMMAND [ARGS]

Installs custom stadiums into FIFA 2004 and Total Club Manager 2004.

GLOBAL OPTIONS (before the command)
  --edition fifa|tcm   edition profile (default fifa)
  --game-dir DIR       the game's folder (overrides discovery)
  --app-dir DIR        folder holding packages/, Locale/ and the backup file
  --settings FILE      per-user settings kept in FILE instead of the default store
  --yes | --no         answer to every yes/no question
  --quiet              no progress output
  --progress=MODE      auto|bar|lines|steps|none (auto: a bar on a terminal, else lines)
  --version, --help

COMMANDS
  status [--json]             the program's state
  list [--json]               the stadium library; the current stadium marked; files left out
  add FILE                    add a package to the library
  install NAME | --id D1:D2   replace the installed stadium with a library entry
  uninstall                   put the game's own content back and remove the settings
  info FILE [--json]          a package's record, pictures, script and data sizes
  pack MANIFEST.json OUT.sti [--compressed]
                              build a package
  demo DIR                    create a sandbox game and library in DIR
  big list ARCHIVE [--json]   entries of a BIG archive
  big extract ARCHIVE NAME OUT
  codec compress IN OUT [--level fast|default|max] | codec decompress IN OUT
  fathash TEXT...             the FAT file-name hash of each text
  recover [--finish|--restore]
                              finish or undo an installation or uninstall that was cut off

EXIT STATUS  0 done, 1 refused or failed, 2 bad usage
)";

using Command = std::function<int(CliContext&, const CommandArgs&)>;

const std::map<std::string, Command>& commandTable() {
  static const std::map<std::string, Command> table = {
      {"status", cmdStatus},   {"list", cmdList},           {"add", cmdAdd},
      {"install", cmdInstall}, {"uninstall", cmdUninstall}, {"demo", cmdDemo},
      {"info", cmdInfo},       {"pack", cmdPack},           {"big", cmdBig},
      {"codec", cmdCodec},     {"fathash", cmdFathash},     {"recover", cmdRecover},
  };
  return table;
}

int usageError(const std::string& what) {
  std::cerr << "turfwright: " << what << "\n(see turfwright --help)\n";
  return kExitUsage;
}

}  // namespace

const EditionProfile& CliContext::edition() const {
  const EditionProfile* profile = EditionByName(options.edition);
  return profile ? *profile : kFifaEdition;
}

StartupOptions CliContext::startupOptions() const {
  StartupOptions startup;
  startup.appDir = options.appDir;
  startup.gameDir = options.gameDir;
  return startup;
}

App* CliContext::app() {
  if (app_) return app_.get();
  if (appFailed_ || building_) return nullptr;
  building_ = true;
  auto built = std::make_unique<App>(host, edition(), openSettingsStore(options.settingsFile));
  StartupResult result = RunStartup(*built, startupOptions());
  building_ = false;
  if (result != StartupResult::Ready) {
    appFailed_ = true;
    return nullptr;
  }
  app_ = std::move(built);
  messenger.setTitle(app_->AppTitle);
  return app_.get();
}

int notBuiltYet(CliContext& ctx, const char* name) {
  ctx.err << "error: not built yet: " << name << '\n';
  return kExitFailed;
}

int run(const std::vector<std::string>& argv) {
  const int argc = static_cast<int>(argv.size());
  GlobalOptions options;
  if (auto v = utf8Environment("TURFWRIGHT_GAME_DIR")) options.gameDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_APP_DIR")) options.appDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_SETTINGS")) options.settingsFile = pathFromUtf8(*v);

  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.empty() || arg[0] != '-') break;
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i].c_str();
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    } else if (arg == "--version") {
      std::cout << "turfwright " << kProgramVersionText << " (revision " << ProgramRevision
                << ")\n";
      return kExitOk;
    } else if (arg == "--edition") {
      const char* v = value("--edition");
      if (!v || (std::string(v) != "fifa" && std::string(v) != "tcm"))
        return usageError("--edition takes fifa or tcm");
      options.edition = v;
    } else if (arg == "--game-dir") {
      const char* v = value("--game-dir");
      if (!v) return usageError("--game-dir needs a folder");
      options.gameDir = pathFromUtf8(v);
    } else if (arg == "--app-dir") {
      const char* v = value("--app-dir");
      if (!v) return usageError("--app-dir needs a folder");
      options.appDir = pathFromUtf8(v);
    } else if (arg == "--settings") {
      const char* v = value("--settings");
      if (!v) return usageError("--settings needs a file");
      options.settingsFile = pathFromUtf8(v);
    } else if (arg == "--yes") {
      options.answer = true;
    } else if (arg == "--no") {
      options.answer = false;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg.rfind("--progress=", 0) == 0) {
      auto mode = parseProgressMode(std::string_view(arg).substr(11));
      if (!mode) return usageError("--progress takes auto, bar, lines, steps or none");
      options.progress = *mode;
    } else {
      return usageError("unknown option " + arg);
    }
  }
  if (i >= argc) return usageError("no command given");
  std::string name = argv[i++];
  auto it = commandTable().find(name);
  if (it == commandTable().end()) return usageError("unknown command " + name);

  CommandArgs args(argv.begin() + i, argv.end());
  TerminalHost host(options.answer);
  Messenger messenger(host);
  CliContext ctx(options, host, messenger, std::cout, std::cerr);
  // Messages are the language file's texts: the first one builds the program state, which loads
  // the language. Commands that never report anything never pay for it.
  messenger.setFormatter([&ctx](std::string_view key, const MessageArgs& margs) {
    App* app = ctx.app();
    return app ? app->messenger().text(key, margs) : Messenger::plainText(key, margs);
  });
  // Commands that may change the game first mend what an interrupted run left behind.
  if (name == "list" || name == "add" || name == "install" || name == "uninstall") {
    if (int status = recoverBeforeCommand(ctx); status != kExitOk) return status;
  }
  return it->second(ctx, args);
}

}  // namespace tw::cli

int main(int argc, char** argv) {
  tw::useUtf8Console();
  return tw::cli::run(tw::utf8Arguments(argc, argv));
}
