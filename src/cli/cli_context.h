#pragma once
// What every command of the command-line program receives: the global options, the host that
// prints messages, and the output streams.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/messenger.h"

namespace tw::cli {

struct GlobalOptions {
  std::string edition = "fifa";
  std::optional<std::filesystem::path> gameDir;
  std::optional<std::filesystem::path> appDir;
  std::optional<std::filesystem::path> settingsFile;
  std::optional<bool> answer;  // --yes / --no
  bool quiet = false;
};

struct CliContext {
  GlobalOptions options;
  Host& host;
  Messenger& messenger;
  std::ostream& out;
  std::ostream& err;
};

using CommandArgs = std::vector<std::string>;

// Exit status of every command.
enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

}  // namespace tw::cli
