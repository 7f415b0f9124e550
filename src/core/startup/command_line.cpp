/*
 * Turns the arguments of a window program into one WindowCommand and supplies the usage text.
 * Separate arguments are tried as an existing file, then as switches; what is left goes as joined
 * text through fromText, which also handles a command line that arrives whole. Nothing is carried
 * out here: the caller acts on the returned kind.
 */
#include "core/startup/command_line.h"

#include "core/library/library.h"
#include "core/operations/uninstall.h"
#include "core/program/edition.h"
#include "platform/file_io.h"

namespace tw {

namespace {

// A folder does not count, so its name goes on to the switch and text rules.
bool namesFile(const std::string& text) {
  return !text.empty() && fs::fileExists(std::filesystem::path(text)) &&
         !fs::isFolder(std::filesystem::path(text));
}

// Blank text, and text that isPackageCommandLine turns down, keep the default kind None.
WindowCommand fromText(std::string_view text) {
  WindowCommand command;
  if (isUninstallCommandLine(text)) {
    command.kind = WindowCommand::Kind::Uninstall;
    return command;
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return command;
  if (!isPackageCommandLine(text)) return command;
  std::string path;
  // Quotes are dropped wherever they stand, while spaces stay: "My Files\a.sti" in quotes becomes
  // the bare path My Files\a.sti.
  for (char c : text)
    if (c != '"') path += c;
  command.kind = WindowCommand::Kind::Package;
  command.package = path;
  return command;
}

}  // namespace

// The file tests come before the switches, so an existing file called --help is taken as a
// package.
WindowCommand parseWindowArguments(const std::vector<std::string>& arguments) {
  WindowCommand command;
  std::string joined;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += arguments[i];
  }
  // Also catches an empty list, which arguments.front() further down relies on.
  if (joined.find_first_not_of(' ') == std::string::npos) return command;
  if (arguments.size() == 1 && namesFile(arguments[0])) {
    command.kind = WindowCommand::Kind::Package;
    command.package = arguments[0];
    return command;
  }
  // Puts a split path together again: the arguments My and Pack.sti are tried as "My Pack.sti".
  if (arguments.size() > 1 && namesFile(joined)) {
    command.kind = WindowCommand::Kind::Package;
    command.package = joined;
    return command;
  }
  // Only the first argument is compared with the switches: "--version x" still gives Version.
  const std::string& first = arguments.front();
  if (first == "--version") {
    command.kind = WindowCommand::Kind::Version;
    return command;
  }
  if (first == "--help" || first == "-h") {
    command.kind = WindowCommand::Kind::Help;
    return command;
  }
  // A bare "--" is too short to be a bad switch and goes on to fromText.
  if (first.size() > 2 && first.compare(0, 2, "--") == 0) {
    command.kind = WindowCommand::Kind::BadSwitch;
    command.badSwitch = first;
    return command;
  }
  return fromText(joined);
}

WindowCommand parseWindowCommandLine(std::string_view commandLine) {
  return fromText(commandLine);
}

std::string windowProgramUsage(std::string_view programName) {
  std::string usage = "usage: ";
  usage += programName;
  usage +=
      " [PACKAGE.sti | /uninstall | --version | --help]\n\n"
      "Installs custom stadiums into the game. Without arguments the main window opens.\n\n"
      "  PACKAGE.sti   add the stadium package to the library, then end\n"
      "  /uninstall    put the game's own stadium back, remove the backup and the settings\n"
      "  --version     print the version and end\n"
      "  --help        print this text and end\n\n"
      "Environment: TURFWRIGHT_GAME_DIR (the game's folder), TURFWRIGHT_APP_DIR (library,\n"
      "language files and backup in one folder), TURFWRIGHT_SETTINGS (settings file),\n"
      "TURFWRIGHT_WINE (the Wine command that starts the game).\n";
  return usage;
}

}  // namespace tw
