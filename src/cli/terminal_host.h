#pragma once
// The command-line program's host: messages on standard error as "error: …", "warning: …" or
// "note: …"; yes/no questions answered by --yes/--no, else asked on a terminal (No otherwise).
#include <optional>

#include "cli/terminal_line.h"
#include "platform/host.h"

namespace tw::cli {

// True when standard input is a terminal a question can be asked on.
bool stdinIsTerminal();

class TerminalHost : public Host {
 public:
  // line: the one a progress bar may have left open; every message ends it first.
  TerminalHost(std::optional<bool> answer, TerminalLine& line) : answer_(answer), line_(line) {}
  Answer message(Icon icon, Buttons buttons, std::string_view title,
                 std::string_view text) override;
  // A failed step is an "error:" whatever its icon (message boxes show those with the
  // exclamation mark).
  Answer report(Severity severity, Icon icon, Buttons buttons, std::string_view title,
                std::string_view text) override;
  void pumpEvents() override {}

 private:
  std::optional<bool> answer_;
  TerminalLine& line_;
};

}  // namespace tw::cli
