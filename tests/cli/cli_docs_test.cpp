// The man page and the bash completion against the program itself: every command and every
// option its help names is in both, and the completion offers the library's stadium names after
// `install`, read from the program with the folders given on the line.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/cli_runner.h"
#include "support/temp_dir.h"

namespace tw::test {
namespace {

const std::filesystem::path kLinuxResources = localeSourceDir().parent_path() / "linux";

// The commands of `turfwright --help` and every option it and each command's help name.
std::pair<std::set<std::string>, std::set<std::string>> commandsAndOptions() {
  const std::string help = runProgram(builtProgram("turfwright"), {"--help"}).out;
  std::set<std::string> commands;
  const size_t from = help.find("\nCOMMANDS\n");
  const std::string listing = help.substr(from, help.find("\n\n", from + 2) - from);
  const std::regex command(R"(\n  ([a-z]+) )");
  for (std::sregex_iterator it(listing.begin(), listing.end(), command), end; it != end; ++it)
    commands.insert((*it)[1].str());
  std::string everything = help;
  for (const std::string& c : commands)
    everything += runProgram(builtProgram("turfwright"), {c, "--help"}).out;
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (std::sregex_iterator it(everything.begin(), everything.end(), option), end; it != end; ++it)
    options.insert(it->str());
  return {commands, options};
}

TEST(CliDocs, ManPageAndCompletionKnowEveryCommandAndOption) {
  const auto [commands, options] = commandsAndOptions();
  ASSERT_GT(commands.size(), 15u);
  std::string man = readWholeFile(kLinuxResources / "turfwright.1.in");
  for (size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at))
    man.erase(at, 1);
  const std::string completion = readWholeFile(kLinuxResources / "turfwright.bash-completion");
  for (const std::string& c : commands) {
    EXPECT_TRUE(std::regex_search(man, std::regex("\n\\.B[RI]? " + c + "\\b"))) << "man: " << c;
    EXPECT_TRUE(std::regex_search(completion, std::regex("\\b" + c + "\\b")))
        << "completion: " << c;
  }
  for (const std::string& o : options) {
    EXPECT_NE(man.find(o), std::string::npos) << "man: " << o;
    EXPECT_TRUE(std::regex_search(completion, std::regex(o + "\\b"))) << "completion: " << o;
  }
}

#ifndef _WIN32
// What the completion offers for the words of a line, through bash with stand-ins for the two
// helpers of the bash-completion package it uses, and turfwright from this build.
std::vector<std::string> complete(const std::vector<std::string>& words) {
  std::string script =
      "_init_completion() { words=(\"${COMP_WORDS[@]}\"); cword=$COMP_CWORD;"
      " cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; }\n"
      "_filedir() { COMPREPLY=(FILES); }\n"
      "compopt() { :; }\n"
      "source " +
      shellQuote((kLinuxResources / "turfwright.bash-completion").string()) + "\nCOMP_WORDS=(";
  for (const std::string& w : words) script += shellQuote(w) + " ";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\n_turfwright\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
  RunOptions options;
  options.env = {{"PATH", builtProgram("turfwright").parent_path().string() + ":/usr/bin:/bin"}};
  const ProgramRun run = runProgram("/bin/bash", {"-c", script}, options);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> offered;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) offered.push_back(line);
  return offered;
}

TEST(CliCompletion, OffersStadiumNamesCommandsAndOptions) {
  TempDir dir;
  SandboxOptions sandbox;
  sandbox.localeSource = localeSourceDir();
  SandboxGame g = buildSandboxGame(dir.path(), kFifaEdition, sandbox);
  const std::vector<std::string> folders = {
      "turfwright",      "--game-dir", g.gameDir.string(),     "--app-dir",
      g.appDir.string(), "--settings", g.settingsFile.string()};
  auto line = [&](std::vector<std::string> more) {
    std::vector<std::string> words = folders;
    words.insert(words.end(), more.begin(), more.end());
    return complete(words);
  };
  using Offer = std::vector<std::string>;
  // A name with a blank is one word, escaped as the shell reads it.
  EXPECT_EQ(line({"install", ""}), (Offer{"Arena\\ Alpha", "Borough\\ Park", "Estadio\\ Base",
                                          "Est\xC3\xA1"
                                          "dio\\ Cidade"}));
  EXPECT_EQ(line({"install", "Bo"}), Offer{"Borough\\ Park"});
  EXPECT_EQ(line({"plan", "install", "Ar"}), Offer{"Arena\\ Alpha"});
  EXPECT_EQ(line({"pl"}), (Offer{"plan"}));
  EXPECT_EQ(line({"plan", ""}), (Offer{"install", "uninstall"}));
  EXPECT_EQ(line({"--prog"}), Offer{"--progress"});
  EXPECT_EQ(line({"--progress", ""}), (Offer{"auto", "bar", "lines", "steps", "none"}));
  EXPECT_EQ(line({"list", "--na"}), Offer{"--names"});
  EXPECT_EQ(line({"verify", "--j"}), Offer{"--json"});
  EXPECT_EQ(line({"plan", "install", "x", "--b"}), Offer{"--bytes"});
  EXPECT_EQ(line({"add", ""}), Offer{"FILES"});
}
#endif

}  // namespace
}  // namespace tw::test
