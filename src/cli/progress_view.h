#pragma once
// How the command-line program shows the progress of an installation on standard error:
//   bar    one line redrawn in place (for a terminal): percent, a bar and the phase;
//   lines  a new line whenever the percent or the phase changes (for logs and pipes);
//   steps  the progress window's own values, one per line, exactly as the installation reports
//          them (they count steps, not bytes, and may pass 100);
//   none   nothing;
//   auto   bar on a terminal, lines otherwise.
// Bar and lines show the installation's weighted progress (core/phase_progress.h): never above
// 100 % and never going back.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "cli/terminal_line.h"
#include "core/use_cases/use_case.h"

namespace tw::cli {

enum class ProgressMode { Auto, Bar, Lines, Steps, None };

// "auto", "bar", "lines", "steps" or "none"; nullopt for anything else.
std::optional<ProgressMode> parseProgressMode(std::string_view text);

// Whether standard error is a terminal.
bool errorStreamIsTerminal();

class ProgressView {
 public:
  // mode Auto is resolved with terminal.
  // line: the line of err the bar is drawn on.
  ProgressView(ProgressMode mode, std::ostream& err, TerminalLine& line, bool terminal);
  ProgressView(const ProgressView&) = delete;
  ProgressView& operator=(const ProgressView&) = delete;

  // Points the sink's progress members at this view (the view must outlive the operation).
  void attach(OperationSink& sink);
  // Ends the bar's line; called once the operation has ended.
  void finish();

  ProgressMode mode() const { return mode_; }

 private:
  void onPercent(int percent);
  void onPhase(const PhaseProgress& progress);

  ProgressMode mode_;
  std::ostream& err_;
  int lastPercent_ = -1;
  std::string lastPhase_;
  TerminalLine& line_;
};

}  // namespace tw::cli
