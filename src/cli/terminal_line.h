#pragma once
// The line of standard error a progress bar redraws in place. Whatever else is printed there — a
// warning, a question, a log line — first ends that line, so it starts a line of its own and the
// bar goes on below it.
#include <iosfwd>

namespace tw::cli {

class TerminalLine {
 public:
  explicit TerminalLine(std::ostream& err) : err_(err) {}
  TerminalLine(const TerminalLine&) = delete;
  TerminalLine& operator=(const TerminalLine&) = delete;

  // The bar was drawn: the line is left without its end.
  void leftOpen() { open_ = true; }
  // Ends the line when a bar left it open.
  void end();

 private:
  std::ostream& err_;
  bool open_ = false;
};

}  // namespace tw::cli
