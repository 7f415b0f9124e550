#pragma once
// The command-line program run on a sandbox game: its folders and settings given on the command
// line, every question answered No.
#include <filesystem>
#include <string>
#include <vector>

#include "sandbox/sandbox_game.h"
#include "support/diff_lines.h"
#include "support/program_runner.h"
#include "support/test_paths.h"

namespace tw::test {

using CliRun = ProgramRun;

// turfwright --edition E --game-dir G --app-dir A --settings S --no [--quiet] ARGS...
inline CliRun runCli(const SandboxGame& g, const std::vector<std::string>& args, bool quiet = true,
                     const std::filesystem::path* gameDir = nullptr) {
  std::vector<std::string> words = {"--edition",  std::string(g.edition->Name),
                                    "--game-dir", (gameDir ? *gameDir : g.gameDir).string(),
                                    "--app-dir",  g.appDir.string(),
                                    "--settings", g.settingsFile.string(),
                                    "--no"};
  if (quiet) words.emplace_back("--quiet");
  words.insert(words.end(), args.begin(), args.end());
  return runProgram(builtProgram("turfwright"), words);
}

}  // namespace tw::test
