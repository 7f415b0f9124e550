// The window programs started as a user starts them: their own switches answer on standard
// output and end the program before any window or game is looked at.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/program/edition.h"
#include "support/program_runner.h"
#include "support/test_paths.h"

namespace tw {
namespace {

using test::ProgramRun;

// Runs program with one argument, standard error joined to standard output. No display and no
// game: a program that went on to start-up would show a message and wait or fail.
ProgramRun RunProgram(const std::filesystem::path& program, const std::string& argument) {
  test::RunOptions options;
  options.env = {{"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"QT_QPA_PLATFORM", "offscreen"},
                 {"TURFWRIGHT_GAME_DIR", "/nonexistent"}};
  options.errToOut = true;
  options.timeoutSeconds = 20;
  return test::runProgram(program, {argument}, options);
}

TEST(WindowProgramSwitches, VersionAndHelpAnswerAndEnd) {
  for (const char* name : {"turfwright_fifa", "turfwright_tcm"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path program = test::builtProgram(name);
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
