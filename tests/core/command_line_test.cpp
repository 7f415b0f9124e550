// What a window program's arguments ask for, given one by one as a shell or a file manager
// passes them.
#include "core/startup/command_line.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tw {
namespace {

using Kind = WindowCommand::Kind;

TEST(WindowArguments, Table) {
  test::TempDir dir;
  const std::string absolute = (dir / "my stadium.sti").string();
  std::ofstream(absolute) << "STIX";
  const std::string split1 = (dir / "my").string();
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string package;
  } cases[] = {
      {{}, Kind::None, ""},
      {{"  "}, Kind::None, ""},
      {{absolute}, Kind::Package, absolute},               // absolute, starts with "/"
      {{split1, "stadium.sti"}, Kind::Package, absolute},  // split at its space by a launcher
      {{"/uninstall"}, Kind::Uninstall, ""},
      {{"  /UNINSTALL "}, Kind::Uninstall, ""},
      {{"/uninstall", "now"}, Kind::None, ""},
      {{"--version"}, Kind::Version, ""},
      {{"--help"}, Kind::Help, ""},
      {{"-h"}, Kind::Help, ""},
      {{"--frobnicate"}, Kind::BadSwitch, ""},
      {{"-uninstall"}, Kind::Package, "-uninstall"},
      {{"relative.sti"}, Kind::Package, "relative.sti"},
      {{"\"C:\\x.sti\""}, Kind::Package, "C:\\x.sti"},
      {{"/no/such/file.sti"}, Kind::None, ""},  // no file there: a switch of someone else
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const WindowCommand command = parseWindowArguments(c.args);
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.package.string(), c.package);
  }
  EXPECT_EQ(parseWindowArguments({"--frobnicate"}).badSwitch, "--frobnicate");
}

TEST(WindowArguments, AFileNamedLikeASwitchIsAPackage) {
  test::TempDir dir;
  std::ofstream(dir / "--version") << "STIX";
  const std::string path = (dir / "--version").string();
  EXPECT_EQ(parseWindowArguments({path}).kind, Kind::Package);
}

}  // namespace
}  // namespace tw
