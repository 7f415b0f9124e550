#pragma once
// What every command of the command-line program receives: the global options, the host that
// prints messages, the messenger, the output streams, and the program state built on demand.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/progress_view.h"
#include "cli/terminal_line.h"
#include "core/program/app.h"
#include "core/program/edition.h"
#include "core/startup/startup.h"
#include "platform/host.h"
#include "platform/messenger.h"

namespace tw::cli {

struct GlobalOptions {
  std::string edition = "fifa";
  std::optional<std::filesystem::path> gameDir;
  std::optional<size_t> gameNumber;  // --game N: the Nth install that `games` lists
  std::optional<std::filesystem::path> appDir;
  std::optional<std::filesystem::path> settingsFile;
  std::optional<bool> answer;  // --yes / --no
  bool quiet = false;
  ProgressMode progress = ProgressMode::Auto;  // --progress=MODE (--quiet: none)
  bool verbose = false;  // --verbose: the operation's log printed as it is written
};

class CliContext {
 public:
  CliContext(GlobalOptions opts, Host& h, Messenger& m, std::ostream& o, std::ostream& e,
             TerminalLine& line)
      : options(std::move(opts)), host(h), messenger(m), out(o), err(e), errorLine(line) {}
  CliContext(const CliContext&) = delete;
  CliContext& operator=(const CliContext&) = delete;

  GlobalOptions options;
  Host& host;
  // Speaks the chosen language: its first message builds the App (see app()).
  Messenger& messenger;
  std::ostream& out;
  std::ostream& err;
  // The line of err a progress bar is drawn on (what else prints there ends it first).
  TerminalLine& errorLine;

  const EditionProfile& edition() const;
  StartupOptions startupOptions() const;
  // The program state after start-up (settings, paths, game folder, language, titles), built on
  // first use. nullptr when the language file could not be loaded; that has been reported, and
  // the command ends with kExitFailed.
  App* app();

  // The command works on the game: when several installs are found and nothing chose one, the
  // note that the first is used goes to standard error as the program state is built.
  bool usesGame = false;

 private:
  // After start-up: refuses a --game number that names no install (false, reported), and notes
  // the install used when several were found and nothing chose one.
  bool reportGameChoice(App& built);

  std::unique_ptr<App> app_;
  bool appFailed_ = false;
  bool building_ = false;
};

using CommandArgs = std::vector<std::string>;

// Exit status of every command.
enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

}  // namespace tw::cli
