// turfwright demo DIR: a sandbox game in DIR/game and a stadium library in DIR/app, and how to
// run both programs on them.
#include <exception>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/data_folders.h"
#include "core/startup.h"
#include "platform/path_text.h"
#include "sandbox/sandbox_game.h"

namespace tw::cli {

namespace {

namespace stdfs = std::filesystem;

// A path as a shell word: quoted when it holds anything but plain characters.
std::string shellWord(const stdfs::path& path) {
  const std::string text = path.string();
  // An empty path counts as not plain and comes out as '', so it still takes up one argument in
  // the printed command.
  const bool plain =
      !text.empty() && text.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
                           "/._-+:=@%,") == std::string::npos;
  if (plain) return text;
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Uses the error_code forms of the filesystem calls, so a failing check does not throw out of the
// command.
bool holdsSomething(const stdfs::path& folder) {
  std::error_code ec;
  if (!stdfs::exists(folder, ec)) return false;
  // A plain file in the folder's place counts as occupied too, so the demo is refused and the file
  // is kept.
  if (!stdfs::is_directory(folder, ec)) return true;
  return stdfs::directory_iterator(folder, ec) != stdfs::directory_iterator();
}

}  // namespace

int cmdDemo(CliContext& ctx, const CommandArgs& args) {
  int status = kExitOk;
  auto parsed = parseCommandArgs(ctx, "demo", args, {}, status);
  if (!parsed) return status;
  if (parsed->positional.size() != 1 || parsed->positional[0].empty())
    return usageError(ctx, "demo", "demo needs one folder");
  const std::string& where = parsed->positional[0];
  std::error_code ec;
  // Made absolute so that the commands printed at the end work from whatever folder they are run
  // in. If that fails, the path is used as given.
  stdfs::path dir = stdfs::absolute(pathFromUtf8(where), ec);
  if (ec) dir = pathFromUtf8(where);
  // Works on the text alone: /a/b/../demo becomes /a/demo, even if the folder does not exist yet.
  dir = dir.lexically_normal();
  // A missing folder passes, as does an existing one; only something else under that name is
  // refused.
  if (stdfs::exists(dir, ec) && !stdfs::is_directory(dir, ec)) {
    ctx.err << "error: " << dir.string() << " is not a folder\n";
    return kExitFailed;
  }
  // Both subfolders are checked before anything is built, which is what makes "nothing was
  // changed" true in the message. Other content directly in DIR does not matter.
  for (const char* sub : {"game", "app"}) {
    if (holdsSomething(dir / sub)) {
      ctx.err << "error: " << (dir / sub).string()
              << " already holds files; nothing was changed (choose a new or empty folder)\n";
      return kExitFailed;
    }
  }

  const EditionProfile& edition = ctx.edition();
  SandboxOptions options;
  // The program's own language files: beside it, or where an installation put them.
  const stdfs::path locale =
      resolveDataFolders(edition, std::nullopt, executableFolder(), UserFolders::fromEnvironment())
          .localeFolder;
  // An empty executableFolder() gives no place to judge the language files by, so it counts as
  // having none. The sandbox is then built without a localeSource, and the warning further down
  // names the folder to fill.
  const bool haveLocale = !executableFolder().empty() && stdfs::is_directory(locale, ec);
  if (haveLocale) options.localeSource = locale;

  SandboxGame game;
  // buildSandboxGame reports failure by throwing. The catch turns that into a message and an exit
  // status; game is declared outside the block because the text below still needs it.
  try {
    game = buildSandboxGame(dir, edition, options);
  } catch (const std::exception& e) {
    ctx.err << "error: the sandbox game could not be built: " << e.what() << '\n';
    return kExitFailed;
  }
  if (!haveLocale)
    ctx.err
        << "warning: no Locale folder next to the program; copy the language files (*.txt) into "
        << game.localeDir.string() << '\n';

  const std::string ed(edition.Name);
  // Only paths that go into commands are quoted; the headings below print them as they are.
  const std::string gameDir = shellWord(game.gameDir);
  const std::string appDir = shellWord(game.appDir);
  const std::string settings = shellWord(game.settingsFile);
  auto& out = ctx.out;
  out << "Sandbox game of " << edition.GameWindowTitle << " in " << game.gameDir.string() << '\n'
      << "Stadium library (" << game.packages.size() << " packages) in "
      << game.packagesDir.string() << '\n'
      << '\n'
      << "Command-line program:\n"
      << "  turfwright --edition " << ed << " --game-dir " << gameDir << " --app-dir " << appDir
      << " --settings " << settings << " list\n"
      << "  (then: status, install NAME, uninstall)\n"
      << '\n'
      << "Both programs, through the environment:\n"
      << "  export TURFWRIGHT_GAME_DIR=" << gameDir << '\n'
      << "  export TURFWRIGHT_APP_DIR=" << appDir << '\n'
      << "  export TURFWRIGHT_SETTINGS=" << settings << '\n'
      << "  turfwright --edition " << ed << " list\n"
      << "  turfwright_" << ed << '\n';
  return kExitOk;
}

}  // namespace tw::cli
