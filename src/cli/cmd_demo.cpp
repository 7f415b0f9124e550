// turfwright demo DIR: a sandbox game in DIR/game and a stadium library in DIR/app, and how to
// run both programs on them.
#include <algorithm>
#include <exception>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/commands.h"
#include "cli/usage.h"
#include "core/program/data_folders.h"
#include "core/startup/startup.h"
#include "platform/path_text.h"
#include "sandbox/sandbox_game.h"

namespace tw::cli {

namespace {

namespace stdfs = std::filesystem;

// Text a shell takes as it stands: letters, digits and the marks that mean nothing to it (on
// Windows the backslash, and no percent sign, which cmd expands).
bool isPlain(const std::string& text) {
#ifdef _WIN32
  constexpr std::string_view kMarks = "\\/._-+:=@,";
#else
  constexpr std::string_view kMarks = "/._-+:=@%,";
#endif
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

// Text in single quotes, each single quote in it written as the shell reads it in quotes
// (POSIX shells: '\\'', PowerShell: '').
std::string singleQuoted(const std::string& text, std::string_view quoteInside) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += quoteInside;
    else
      out += c;
  }
  return out + "'";
}

// A path as a word of the command line: on Windows in double quotes, which cmd and PowerShell
// both read (a Windows path holds no double quote); elsewhere as a POSIX shell word.
std::string shellWord(const stdfs::path& path) {
  std::string text = path.string();
  if (isPlain(text)) return text;
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  return singleQuoted(text, "'\\''");
#endif
}

struct EnvironmentLine {
  const char* name;
  std::string value;
};

// The lines that set the environment for the shells of the system, each set labelled on Windows.
void printEnvironment(std::ostream& out, const std::vector<EnvironmentLine>& lines) {
#ifdef _WIN32
  out << "  PowerShell:\n";
  for (const EnvironmentLine& line : lines)
    out << "    $env:" << line.name << " = " << singleQuoted(line.value, "''") << '\n';
  out << "  cmd:\n";
  for (const EnvironmentLine& line : lines)
    out << "    set \"" << line.name << "=" << line.value << "\"\n";
  out << "  then, in either:\n";
#else
  for (const EnvironmentLine& line : lines)
    out << "  export " << line.name << "=" << shellWord(line.value) << '\n';
#endif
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
  stdfs::path dir = stdfs::absolute(pathFromUtf8(where), ec);
  if (ec) dir = pathFromUtf8(where);
  dir = dir.lexically_normal();
  if (stdfs::exists(dir, ec) && !stdfs::is_directory(dir, ec)) {
    ctx.err << "error: " << dir.string() << " is not a folder\n";
    return kExitFailed;
  }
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
  const bool haveLocale = !executableFolder().empty() && stdfs::is_directory(locale, ec);
  if (haveLocale) options.localeSource = locale;

  SandboxGame game;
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
      << "Both programs, through the environment:\n";
  printEnvironment(out, {{"TURFWRIGHT_GAME_DIR", game.gameDir.string()},
                         {"TURFWRIGHT_APP_DIR", game.appDir.string()},
                         {"TURFWRIGHT_SETTINGS", game.settingsFile.string()}});
  out << "  turfwright --edition " << ed << " list\n"
      << "  turfwright_" << ed << '\n';
  return kExitOk;
}

}  // namespace tw::cli
