/*
 * Turns a message into a prefixed line on standard error and its buttons into an answer. message()
 * derives a severity from the icon and hands over to report(), which ends any open bar line before
 * printing. The reply then comes from the preset answer, else from a terminal, else it is a
 * refusal.
 */
#include "cli/terminal_host.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <iostream>
#include <string>

namespace tw::cli {

bool stdinIsTerminal() {
#ifdef _WIN32
  // _isatty is true for every character device, NUL included; only a console has a mode.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
#else
  return ::isatty(STDIN_FILENO) != 0;
#endif
}

Answer TerminalHost::message(Icon icon, Buttons buttons, std::string_view title,
                             std::string_view text) {
  const Severity severity = icon == Icon::Stop          ? Severity::Error
                            : icon == Icon::Exclamation ? Severity::Warning
                                                        : Severity::Note;
  return report(severity, icon, buttons, title, text);
}

Answer TerminalHost::report(Severity severity, Icon, Buttons buttons, std::string_view,
                            std::string_view text) {
  const char* prefix = severity == Severity::Error     ? "error: "
                       : severity == Severity::Warning ? "warning: "
                                                       : "note: ";
  line_.end();
  std::cerr << prefix << text << '\n';
  // A plain notice returns here, so it never waits for input.
  if (buttons == Buttons::Ok) return Answer::Ok;
  bool yes = false;
  if (answer_) {
    yes = *answer_;
  } else if (stdinIsTerminal()) {
    std::cerr << (asksYesOrNo(buttons) ? "[y/N] " : "[ok/Cancel] ") << std::flush;
    std::string line;
    std::getline(std::cin, line);
    // Only the first character counts: "yes" and "OK" accept, while an empty line, end of input or
    // a leading space refuses.
    yes = !line.empty() && (line[0] == 'y' || line[0] == 'Y' || line[0] == 'o' || line[0] == 'O');
  }
  if (asksYesOrNo(buttons)) return yes ? Answer::Yes : Answer::No;
  return yes ? Answer::Ok : Answer::Cancel;
}

}  // namespace tw::cli
