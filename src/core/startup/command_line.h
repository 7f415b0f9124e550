#pragma once
// What the command line of a window program asks for. A launcher, a file manager or a shell
// passes the arguments one by one: a package path arrives as one argument, whatever it starts
// with. The program's own switches are "/uninstall" (in any case, alone), --version and --help;
// an argument naming an existing file is always a package path.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

struct WindowCommand {
  enum class Kind {
    None,       // start normally
    Package,    // add `package` to the library, then end
    Uninstall,  // "/uninstall"
    Version,    // --version: print the version, end
    Help,       // --help: print the usage, end
    BadSwitch,  // an unknown "--" switch: print it and the usage, end with status 2
  };
  Kind kind = Kind::None;
  std::filesystem::path package;  // Package
  std::string badSwitch;          // BadSwitch
};

// arguments: argv[1] … argv[argc - 1].
//  - none (or only spaces): None;
//  - one argument naming an existing file, or all of them joined by spaces naming one (a path a
//    launcher split at its spaces): Package, the path as given;
//  - "/uninstall" (trimmed, any case, the only word): Uninstall;
//  - "--version", "--help" / "-h": Version, Help; another argument starting with "--": BadSwitch;
//  - otherwise the joined text as a Windows command line: a text starting with "/" is a switch
//    this program does not know and is ignored (None); any other text, its double quotes
//    removed, is a package path.
WindowCommand parseWindowArguments(const std::vector<std::string>& arguments);

// The same from the whole command line as one text, as Windows hands it over.
WindowCommand parseWindowCommandLine(std::string_view commandLine);

// The usage text of a window program (--help).
std::string windowProgramUsage(std::string_view programName);

}  // namespace tw
