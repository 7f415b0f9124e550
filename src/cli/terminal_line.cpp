/*
 * Ends a line left open; repeated calls then print nothing.
 */
#include "cli/terminal_line.h"

#include <ostream>

namespace tw::cli {

void TerminalLine::end() {
  if (open_) err_ << '\n' << std::flush;
  open_ = false;
}

}  // namespace tw::cli
