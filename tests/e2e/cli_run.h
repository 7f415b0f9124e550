#pragma once
// Runs the command-line program on a sandbox game and collects its exit status and output.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/sandbox_game.h"
#include "support/shell_command.h"

namespace tw::test {

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

// The text of the file; on Windows the program's output ends its lines with "\r\n", as console
// programs do there, and is read back with "\n" alone so that the checks hold on every system.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
#ifdef _WIN32
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  text = std::move(plain);
#endif
  return text;
}

// turfwright --edition E --game-dir G --app-dir A --settings S --no [--quiet] ARGS...
inline CliRun runCli(const SandboxGame& g, const std::vector<std::string>& args, bool quiet = true,
                     const std::filesystem::path* gameDir = nullptr) {
  std::vector<std::string> words = {TW_CLI_PROGRAM,
                                    "--edition",
                                    std::string(g.edition->Name),
                                    "--game-dir",
                                    (gameDir ? *gameDir : g.gameDir).string(),
                                    "--app-dir",
                                    g.appDir.string(),
                                    "--settings",
                                    g.settingsFile.string(),
                                    "--no"};
  if (quiet) words.emplace_back("--quiet");
  words.insert(words.end(), args.begin(), args.end());
  std::string cmd;
  for (const auto& w : words) {
    cmd.append(shellQuote(w));
    cmd.push_back(' ');
  }
  const auto out = g.root / "cli.out";
  const auto err = g.root / "cli.err";
  cmd.append(">");
  cmd.append(shellQuote(out.string()));
  cmd.append(" 2>");
  cmd.append(shellQuote(err.string()));
  cmd.append(" <");
  cmd.append(kNullDevice);
  CliRun run;
  run.status = runShellCommand(cmd);
  run.out = slurp(out);
  run.err = slurp(err);
  return run;
}

inline std::string joinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += "  " + l + "\n";
  return out;
}

}  // namespace tw::test
