#pragma once
// The command-line program run on a sandbox game: its folders and settings given on the command
// line, every question answered No (runCliUnanswered: no answer given, as from a script).
// Each sandbox has its own runtime folder, so the edition's single-instance lock a test takes is
// that sandbox's alone, whatever else runs beside it.
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/sandbox_game.h"
#include "support/diff_lines.h"
#include "support/program_runner.h"
#include "support/test_paths.h"

namespace tw::test {

using CliRun = ProgramRun;

// The environment of a run on g: its own runtime folder (POSIX) and temporary folder (Windows),
// where the locks of the editions live.
inline std::vector<std::pair<std::string, std::optional<std::string>>> sandboxRuntime(
    const SandboxGame& g) {
  const std::filesystem::path run = g.root / "runtime";
  std::filesystem::create_directories(run);
#ifdef _WIN32
  return {{"TMP", run.string()}, {"TEMP", run.string()}};
#else
  return {{"XDG_RUNTIME_DIR", run.string()}};
#endif
}

namespace detail {

inline CliRun runCliOn(const SandboxGame& g, const std::vector<std::string>& args, bool quiet,
                       const std::filesystem::path* gameDir, bool answerNo) {
  std::vector<std::string> words = {"--edition",  std::string(g.edition->Name),
                                    "--game-dir", (gameDir ? *gameDir : g.gameDir).string(),
                                    "--app-dir",  g.appDir.string(),
                                    "--settings", g.settingsFile.string()};
  if (answerNo) words.emplace_back("--no");
  if (quiet) words.emplace_back("--quiet");
  words.insert(words.end(), args.begin(), args.end());
  RunOptions options;
  options.env = sandboxRuntime(g);
  return runProgram(builtProgram("turfwright"), words, options);
}

}  // namespace detail

// turfwright --edition E --game-dir G --app-dir A --settings S --no [--quiet] ARGS...
inline CliRun runCli(const SandboxGame& g, const std::vector<std::string>& args, bool quiet = true,
                     const std::filesystem::path* gameDir = nullptr) {
  return detail::runCliOn(g, args, quiet, gameDir, true);
}

// The same without --no: a question has nobody to answer it (standard input is no terminal).
inline CliRun runCliUnanswered(const SandboxGame& g, const std::vector<std::string>& args) {
  return detail::runCliOn(g, args, true, nullptr, false);
}

// A FIFA 2004 sandbox game in dir, with the repository's language files.
inline SandboxGame buildCliSandbox(const std::filesystem::path& dir) {
  SandboxOptions options;
  options.localeSource = localeSourceDir();
  return buildSandboxGame(dir, kFifaEdition, options);
}

}  // namespace tw::test
