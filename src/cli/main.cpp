// turfwright: the command-line program. Global options anywhere on the line, one command.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/option_parser.h"
#include "cli/terminal_host.h"
#include "cli/usage.h"
#include "core/library/name_match.h"
#include "core/program/edition.h"
#include "core/startup/startup.h"
#include "platform/path_text.h"
#include "platform/program_text.h"
#include "platform/settings_store.h"

namespace tw::cli {

namespace {

// Printed as it stands by run() for a general --help. It is plain text with no tie to
// commandTable() or kGlobalOptions, so a new command or global option has to be written here as
// well.
constexpr const char* kUsage = R"(usage: turfwright [GLOBAL OPTIONS] COMMAND [ARGS]

Installs custom stadiums into FIFA 2004 and Total Club Manager 2004.

GLOBAL OPTIONS (before or after the command; "--" ends the options)
  --edition fifa|tcm   edition profile (default fifa)
  --game-dir DIR       the game's folder (overrides discovery)
  --game N             the Nth game install that `turfwright games` lists
  --app-dir DIR        folder holding packages/, Locale/ and the games' states (games/)
  --settings FILE      per-user settings kept in FILE instead of the default store
  --yes | --no         answer to every yes/no question
  --quiet              no progress output
  --progress=auto|bar|lines|steps|none
                       how progress is shown
  --verbose            print the operation log as it is written
  --version, --help    (COMMAND --help: the usage of one command)

COMMANDS
  status [--json]             the program's state, an interrupted operation included
  games [--json]              every game install found, and the one the commands use
  list [--json | --names] [--filter TEXT]
                              the stadium library; the current stadium marked; files left out
                              (--names: the stadiums' names only, one a line; TEXT: only names
                              or locations holding it)
  add FILE|FOLDER|ARCHIVE...  add packages to the library: files, every package in folders and
                              in ZIP, 7z, RAR and tar archives
  remove NAME | --id D1:D2    move a package from the library to the trash
  install NAME | --id D1:D2   replace the installed stadium with a library entry
                              (NAME without regard to case)
  uninstall                   put the game's own content back and remove the settings
  recover [--finish | --restore]
                              finish or undo an installation or uninstall that was cut off
  info FILE [--json]          a package's record, pictures, script and data sizes
  pack MANIFEST.json OUT.sti [--compressed]
                              build a package (docs/package-manifest.md)
  demo DIR                    create a sandbox game and library in DIR
  big list ARCHIVE [--json]   entries of a BIG archive
  big extract ARCHIVE NAME OUT
  codec compress IN OUT [--level fast|default|max] [--threads N] | codec decompress IN OUT
  fathash [--json] TEXT...    the FAT file-name hash of each text
  plan install NAME | --id D1:D2 [--json] [--bytes] | plan uninstall [--json] [--bytes]
                              what the command would change, and the disk space it needs
                              (sizes in KiB, MiB, ...; --bytes: exact)
  verify [--json]             whether the game still holds what was installed (exit 1 on drift)
  doctor [--json]             the environment, each line ok/warning/error with the fix
  logs [--last]               the logs of the operations that changed the game

THE GAME  The commands use, in this order: the folder of --game-dir (or TURFWRIGHT_GAME_DIR),
the install --game N names, the folder chosen in the window program, else the first install
found. Installs are looked for in the chosen folder, then (on Linux) the prefixes of $WINEPREFIX,
~/.wine, Lutris, Bottles, Steam Proton and the settings, each kind in name order; on Windows the
registry. When several are found and nothing chose one, the first is used and a note on standard
error says so (the window program asks once instead, and remembers the answer).

LANGUAGE  The language file chosen in the window program's options; until one is chosen, the one
for LC_ALL, else LC_MESSAGES, else LANG (de_DE.UTF-8: de-de.txt; de_AT: a de-*.txt) when there
is one, else English. On Windows: the user's display language.

Only add, remove, install, uninstall and recover change the game; they refuse while another program
holds it (a window program that has this game open, or another command), and name it.

EXIT STATUS  0 done, 1 refused or failed, 2 bad usage or a question nobody could answer
)";

using Command = std::function<int(CliContext&, const CommandArgs&)>;

// Built on the first call and kept for the rest of the run. The map is ordered by name, so the
// list that run() gives to matchName for an unknown command is alphabetical. A new command that
// works on the game also needs its name in commandUsesGame.
const std::map<std::string, Command>& commandTable() {
  static const std::map<std::string, Command> kTable = {
      {"status", cmdStatus},   {"list", cmdList},           {"add", cmdAdd},
      {"install", cmdInstall}, {"uninstall", cmdUninstall}, {"demo", cmdDemo},
      {"info", cmdInfo},       {"pack", cmdPack},           {"big", cmdBig},
      {"codec", cmdCodec},     {"fathash", cmdFathash},     {"recover", cmdRecover},
      {"plan", cmdPlan},       {"verify", cmdVerify},       {"doctor", cmdDoctor},
      {"logs", cmdLogs},       {"games", cmdGames},         {"remove", cmdRemove},
  };
  return kTable;
}

// Writes straight to std::cerr because run() reports these errors before it has built a host or a
// messenger. It returns the exit code, so a caller can report and leave in one statement.
int globalUsageError(const std::string& what) {
  std::cerr << "turfwright: " << what << "\nusage: turfwright [GLOBAL OPTIONS] COMMAND [ARGS]\n"
            << "(see turfwright --help)\n";
  return kExitUsage;
}

// The global options; those with a value take it as "--name value" or "--name=value".
struct GlobalOptionRule {
  std::string_view name;
  // When true, run() takes the text after "=" or else the whole next word; when false, an "="
  // value is a usage error.
  bool takesValue;
};
// The count is part of the type: a row too many does not compile, but a count too high would leave
// a rule with an empty name at the end. An option added here also needs a branch in applyGlobal,
// or in run() as --help and --version have, else it is accepted and does nothing.
constexpr std::array<GlobalOptionRule, 13> kGlobalOptions = {{{"--edition", true},
                                                              {"--game-dir", true},
                                                              {"--game", true},
                                                              {"--app-dir", true},
                                                              {"--settings", true},
                                                              {"--progress", true},
                                                              {"--yes", false},
                                                              {"--no", false},
                                                              {"--quiet", false},
                                                              {"--verbose", false},
                                                              {"--version", false},
                                                              {"--help", false},
                                                              {"-h", false}}};

// A null result means the word is no global option; run() then hands it to the command, or refuses
// it when no command has been named yet. The pointer refers to the constant table, so it stays
// valid.
const GlobalOptionRule* globalOption(std::string_view name) {
  for (const GlobalOptionRule& rule : kGlobalOptions)
    if (rule.name == name) return &rule;
  return nullptr;
}

// "--game N": a positive decimal number, nothing else.
std::optional<size_t> parseGameNumber(const std::string& text) {
  // Six digits at most keep std::stoul within its range, so it cannot throw here. "12" gives 12
  // and "007" gives 7, while "", "0", "+3" and "1234567" give nothing.
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const size_t number = std::stoul(text);
  if (number == 0) return std::nullopt;
  return number;
}

// The commands that work on the game, and so say which install they use when several are found.
bool commandUsesGame(std::string_view name) {
  // The result ends up in CliContext::usesGame, which reportGameChoice reads before it tells the
  // user that the first of several games was taken.
  static constexpr std::array<std::string_view, 11> kUsers = {
      "status", "list",   "add",    "install", "uninstall", "recover",
      "plan",   "verify", "doctor", "logs",    "remove"};
  return std::find(kUsers.begin(), kUsers.end(), name) != kUsers.end();
}

// Sets one global option; the error text (naming the option) when its value is not one it takes.
// gameDirGiven: --game-dir was on the line (TURFWRIGHT_GAME_DIR alone does not count).
std::optional<std::string> applyGlobal(GlobalOptions& options, std::string_view name,
                                       const std::string& value, bool& gameDirGiven) {
  // The name has already been found in kGlobalOptions, so a name without a branch falls through
  // without an error. An option given twice takes its later value, and of --yes and --no the later
  // one wins.
  if (name == "--edition") {
    if (value != "fifa" && value != "tcm") return "the option --edition takes fifa or tcm";
    options.edition = value;
  } else if (name == "--game-dir") {
    // This test and its counterpart under --game refuse the pair in whichever order the two stand.
    // The counterpart looks at gameDirGiven rather than options.gameDir, because the environment
    // variable may have filled the latter and a number is allowed to override that.
    if (options.gameNumber) return "the options --game and --game-dir cannot be given together";
    options.gameDir = pathFromUtf8(value);
    gameDirGiven = true;
  } else if (name == "--game") {
    if (gameDirGiven) return "the options --game and --game-dir cannot be given together";
    const auto number = parseGameNumber(value);
    if (!number)
      return "the option --game takes the number of a game install (see turfwright games)";
    options.gameNumber = *number;
    options.gameDir.reset();  // a number given on the line goes before TURFWRIGHT_GAME_DIR
  } else if (name == "--app-dir") {
    options.appDir = pathFromUtf8(value);
  } else if (name == "--settings") {
    options.settingsFile = pathFromUtf8(value);
  } else if (name == "--progress") {
    const auto mode = parseProgressMode(value);
    if (!mode) return "the option --progress takes auto, bar, lines, steps or none";
    options.progress = *mode;
  } else if (name == "--yes") {
    options.answer = true;
  } else if (name == "--no") {
    options.answer = false;
  } else if (name == "--quiet") {
    options.quiet = true;
  } else if (name == "--verbose") {
    options.verbose = true;
  }
  return std::nullopt;
}

}  // namespace

// A name that editionByName does not know falls back to the FIFA profile, so callers always get a
// valid reference.
const EditionProfile& CliContext::edition() const {
  const EditionProfile* profile = editionByName(options.edition);
  return profile ? *profile : kFifaEdition;
}

// Carries over what the search for the game and the program folder needs. The edition and the
// settings file do not travel this way; app() gives them to the App itself.
StartupOptions CliContext::startupOptions() const {
  StartupOptions startup;
  startup.appDir = options.appDir;
  startup.gameDir = options.gameDir;
  startup.gameNumber = options.gameNumber;
  return startup;
}

// Builds the program state on the first call and returns the same object afterwards. A failure is
// remembered too: later calls return null at once instead of running start-up and its messages
// again, so each caller has to handle null.
App* CliContext::app() {
  if (app_) return app_.get();
  // While runStartup is working, a message sent through the context's messenger comes back here by
  // way of the formatter set in run(). It gets null and uses the plain text; without building_ it
  // would start a second build inside the first.
  if (appFailed_ || building_) return nullptr;
  building_ = true;
  auto built = std::make_unique<App>(host, edition(), openSettingsStore(options.settingsFile));
  StartupResult result = runStartup(*built, startupOptions());
  building_ = false;
  if (result != StartupResult::Ready) {
    appFailed_ = true;
    return nullptr;
  }
  // Start-up can succeed and the choice of game still be refused. The new state is held in a local
  // until this has passed, so a refusal destroys it and app_ stays empty.
  if (!reportGameChoice(*built)) {
    appFailed_ = true;
    return nullptr;
  }
  app_ = std::move(built);
  messenger.setTitle(app_->language.AppTitle);
  return app_.get();
}

// Speaks through the messenger of the state just built, not the context's own. At this point app_
// is still empty and building_ is false again, so a text asked of the context's messenger would
// call app() and begin another build.
bool CliContext::reportGameChoice(App& built) {
  const std::vector<FoundGame>& games = built.paths.foundGames;
  const std::string count = std::to_string(games.size());
  // A number was given but no install was chosen for it. The key follows how many were found: with
  // --game 5, no game gives ERR_GAMENUMBER_NONE, one gives ERR_GAMENUMBER_ONE and three give
  // ERR_GAMENUMBER. Returning false makes app() fail, so the command does not go on with some
  // other game.
  if (options.gameNumber && built.paths.gameChoice == GameChoice::None) {
    const char* key = games.empty()       ? "ERR_GAMENUMBER_NONE"
                      : games.size() == 1 ? "ERR_GAMENUMBER_ONE"
                                          : "ERR_GAMENUMBER";
    built.messenger().show(Icon::Stop, Buttons::Ok, key,
                           {std::to_string(*options.gameNumber), count, built.language.GameTitle});
    return false;
  }
  // This is a note and not a refusal: the command goes on with the first game. Commands outside
  // commandUsesGame's list do not show it.
  if (usesGame && built.paths.gameChoice == GameChoice::FirstOfSeveral)
    built.messenger().show(Icon::Information, Buttons::Ok, "GAMES_FIRSTOFSEVERAL",
                           {count, built.language.GameTitle, built.paths.GamePath.string()});
  return true;
}

// Works in stages: environment, words of the line, --version and --help, look-up of the command,
// and only then the objects the command runs with. A usage error or a help text therefore returns
// before any program state exists.
int run(const std::vector<std::string>& argv) {
  GlobalOptions options;
  // The environment is read before the line, so an option given on the line replaces the value set
  // here.
  if (auto v = utf8Environment("TURFWRIGHT_GAME_DIR")) options.gameDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_APP_DIR")) options.appDir = pathFromUtf8(*v);
  if (auto v = utf8Environment("TURFWRIGHT_SETTINGS")) options.settingsFile = pathFromUtf8(*v);

  // Global options are taken wherever they stand; every other word after the command goes to the
  // command, in order, for its own options and arguments. After "--" nothing is an option.
  std::optional<std::string> name;
  CommandArgs args;
  bool optionsEnded = false;
  bool help = false;
  bool version = false;
  bool gameDirGiven = false;
  // Starts at 1 to pass over the program's own name. For "turfwright list --quiet --filter big",
  // "list" becomes the command, --quiet is taken as a global option, and "--filter" and "big" go
  // to the command in that order.
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& word = argv[i];
    if (optionsEnded || !looksLikeOption(word)) {
      if (name)
        args.push_back(word);
      else
        name = word;
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      // The command parses its words again, so it has to see the "--" as well; otherwise a later
      // argument such as "-x.sti" would be read there as an option. Before the command's name the
      // mark is not passed on.
      if (name) args.push_back(word);
      continue;
    }
    const auto [option, inlineValue] = splitOption(word);
    const GlobalOptionRule* rule = globalOption(option);
    if (!rule) {
      // Before the command there is nobody to hand an unknown option to, so it is an error at
      // once. After it, the command's own parser decides.
      if (!name) return globalUsageError("unknown option " + std::string(option));
      args.push_back(word);
      continue;
    }
    if (!rule->takesValue && inlineValue)
      return globalUsageError("the option " + std::string(option) + " takes no value");
    std::string value;
    if (rule->takesValue) {
      if (inlineValue) {
        value = std::string(*inlineValue);
      } else if (i + 1 < argv.size()) {
        // Moving i on keeps the value from being looked at again as a word of its own, where it
        // would be taken for the command or an argument.
        value = argv[++i];
      } else {
        return globalUsageError("the option " + std::string(option) + " needs a value");
      }
    }
    if (option == "--help" || option == "-h") {
      help = true;
    } else if (option == "--version") {
      version = true;
    } else if (auto error = applyGlobal(options, option, value, gameDirGiven)) {
      return globalUsageError(*error);
    }
  }
  // --version goes before --help, and both go before the check for a missing command, so each
  // works without one.
  if (version) {
    std::cout << "turfwright " << kProgramVersionText << '\n';
    return kExitOk;
  }
  // The general usage also answers --help with a command that has no usage text, so a mistyped
  // name gets the full list here rather than the unknown command error.
  if (help && (!name || commandUsage(*name).empty())) {
    std::cout << kUsage;
    return kExitOk;
  }
  if (!name) return globalUsageError("no command given");
  if (help) {
    std::cout << usageLines(*name) << '\n';
    return kExitOk;
  }
  auto it = commandTable().find(*name);
  if (it == commandTable().end()) {
    std::vector<std::string> names;
    for (const auto& entry : commandTable()) names.push_back(entry.first);
    const NameMatch match = matchName(*name, names);
    std::string what = "unknown command " + *name;
    // match.nearest is an index into names, so the list must stay as it was when matchName was
    // called.
    if (match.nearest) what += "; did you mean " + names[*match.nearest] + "?";
    return globalUsageError(what);
  }

  // The order of these declarations matters: each object is handed references to earlier ones, and
  // locals are destroyed in reverse, so none outlives what it refers to.
  TerminalLine errorLine(std::cerr);
  TerminalHost host(options.answer, errorLine);
  Messenger messenger(host);
  CliContext ctx(options, host, messenger, std::cout, std::cerr, errorLine);
  // Must be set before the command runs, since app() reads it through reportGameChoice while it
  // builds the state.
  ctx.usesGame = commandUsesGame(*name);
  // Messages are the language file's texts: the first one builds the program state, which loads
  // the language. Commands that never report anything never pay for it.
  messenger.setFormatter([&ctx](std::string_view key, const MessageArgs& margs) {
    // app() gives null when start-up failed or is still under way; the message then appears as
    // plain text instead of being lost.
    App* app = ctx.app();
    return app ? app->messenger().text(key, margs) : Messenger::plainText(key, margs);
  });
  // A command that changes the game first takes the instance lock and mends what an interrupted
  // run left behind (beginGameChange); the others only look.
  return it->second(ctx, args);
}

}  // namespace tw::cli

int main(int argc, char** argv) {
#ifndef _WIN32
  // A reader that goes away (`turfwright install X | head -1`) must not end the program half way
  // through a change of the game: writes to it then fail and are dropped, and the work goes on.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  // The console is set up before run() writes anything. The arguments become UTF-8 here, which
  // pathFromUtf8 in run() relies on.
  tw::useUtf8Console();
  return tw::cli::run(tw::utf8Arguments(argc, argv));
}
