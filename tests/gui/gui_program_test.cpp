// The window programs started as a user starts them: their own switches answer on standard
// output and end the program before any window or game is looked at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <array>
#include <cstdio>
#include <string>

#include "core/edition.h"

namespace tw {
namespace {

struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs program with one argument, standard error joined to standard output. No display and no
// game: a program that went on to start-up would show a message and wait or fail.
ProgramRun RunProgram(const std::string& program, const std::string& argument) {
  ProgramRun run;
#ifdef _WIN32
  // cmd.exe /c strips the outer pair of quotes when the line starts with one.
  const std::string command = "\"\"" + program + "\" \"" + argument + "\" 2>&1\"";
  FILE* pipe = _popen(command.c_str(), "r");
#else
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "
      "TURFWRIGHT_GAME_DIR=/nonexistent timeout 20 '" +
      program + "' '" + argument + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
#endif
  if (!pipe) return run;
  std::array<char, 512> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.out.append(buffer.data(), n);
#ifdef _WIN32
  run.status = _pclose(pipe);
#else
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  return run;
}

TEST(WindowProgramSwitches, VersionAndHelpAnswerAndEnd) {
  for (const char* program : {TW_FIFA_BINARY, TW_TCM_BINARY}) {
    SCOPED_TRACE(program);
    const ProgramRun version = RunProgram(program, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, ::testing::HasSubstr(std::string(kProgramVersionText)));
    EXPECT_THAT(version.out, ::testing::Not(::testing::HasSubstr("could not be found")));

    const ProgramRun help = RunProgram(program, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("--version"));
    EXPECT_THAT(help.out, ::testing::HasSubstr("/uninstall"));
    EXPECT_THAT(help.out, ::testing::Not(::testing::HasSubstr("could not be found")));

    const ProgramRun unknown = RunProgram(program, "--no-such-switch");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.out, ::testing::HasSubstr("--no-such-switch"));
  }
}

}  // namespace
}  // namespace tw
