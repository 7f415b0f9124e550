#pragma once
// Runs a built program from a test, as a user would from a shell, and collects what it said: the
// one way every test starts a program. Standard input is the null device, so a program that
// waits for an answer ends instead of hanging the test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/environment.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace tw::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when the program did not end normally
  std::string out;
  std::string err;  // empty when RunOptions::errToOut joined it to out
};

struct RunOptions {
  // Environment variables for the run: set to the value, or removed when it is nullopt.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Standard error joined to standard output, in the order the program wrote them.
  bool errToOut = false;
  // Ends a program that runs longer (POSIX, through timeout(1)); 0: no limit.
  int timeoutSeconds = 0;
};

inline std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program's output as text: on Windows console programs end their lines with "\r\n", read back
// with "\n" alone so that the checks hold on every system.
inline std::string readOutput(const std::filesystem::path& path) {
  std::string text = readWholeFile(path);
#ifdef _WIN32
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  text = std::move(plain);
#endif
  return text;
}

namespace detail {

// Sets the run's environment and puts the test's own back when it goes.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(
      const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    for (const auto& [name, value] : changes) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      apply(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setEnv(name.c_str(), value->c_str());
    } else {
      unsetEnv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace detail

// program ARGS... <null >out 2>err; every word is passed as it is, whatever it holds.
inline ProgramRun runProgram(const std::filesystem::path& program,
                             const std::vector<std::string>& args, const RunOptions& options = {}) {
  TempDir scratch;  // the program's output between the run and its reading
  const auto out = scratch / "out";
  const auto err = scratch / "err";
  std::string command;
#ifndef _WIN32
  if (options.timeoutSeconds > 0)
    command = "timeout " + std::to_string(options.timeoutSeconds) + " ";
#endif
  command += shellQuote(program.string());
  for (const auto& word : args) {
    command.push_back(' ');
    command.append(shellQuote(word));
  }
  command += " >" + shellQuote(out.string());
  command += options.errToOut ? std::string(" 2>&1") : " 2>" + shellQuote(err.string());
  command += " <";
  command += kNullDevice;

  detail::ScopedEnvironment environment(options.env);
  ProgramRun run;
  run.status = runShellCommand(command);
  run.out = readOutput(out);
  if (!options.errToOut) run.err = readOutput(err);
  return run;
}

}  // namespace tw::test
