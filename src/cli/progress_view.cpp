/*
 * Turns an operation's progress reports into text on the error stream, as a redrawn bar, as lines
 * with the phase, or as bare percentages. The mode is settled at construction, and attach() then
 * sets the one callback of the sink that this mode needs. Reports arrive through that callback
 * until finish() ends a bar line left open.
 */
#include "cli/progress_view.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace tw::cli {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

std::optional<ProgressMode> parseProgressMode(std::string_view text) {
  if (text == "auto") return ProgressMode::Auto;
  if (text == "bar") return ProgressMode::Bar;
  if (text == "lines") return ProgressMode::Lines;
  if (text == "steps") return ProgressMode::Steps;
  if (text == "none") return ProgressMode::None;
  return std::nullopt;
}

bool errorStreamIsTerminal() {
#ifdef _WIN32
  // _isatty is true for every character device, NUL included; only a console has a mode.
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return ::isatty(::fileno(stderr)) != 0;
#endif
}

// Auto is resolved here, to a bar on a terminal and to lines elsewhere, so mode() does not return
// Auto afterwards.
ProgressView::ProgressView(ProgressMode mode, std::ostream& err, TerminalLine& line, bool terminal)
    : mode_(mode == ProgressMode::Auto ? (terminal ? ProgressMode::Bar : ProgressMode::Lines)
                                       : mode),
      err_(err),
      line_(line) {}

void ProgressView::attach(OperationSink& sink) {
  switch (mode_) {
    case ProgressMode::Steps:
      // The callbacks hold a pointer to this view, so it must neither move nor end while the sink
      // is in use.
      sink.progress = [this](int percent) { onPercent(percent); };
      break;
    case ProgressMode::Bar:
    case ProgressMode::Lines:
      sink.phaseProgress = [this](const PhaseProgress& p) { onPhase(p); };
      break;
    case ProgressMode::Auto:
    case ProgressMode::None:
      break;
  }
}

void ProgressView::finish() {
  line_.end();
}

void ProgressView::onPercent(int percent) {
  err_ << "progress: " << percent << "%\n" << std::flush;
}

void ProgressView::onPhase(const PhaseProgress& progress) {
  const int percent = phasePercent(progress);
  // Reports that would show the same percentage and phase are dropped, which keeps frequent
  // reports from flooding the output.
  if (percent == lastPercent_ && progress.phase == lastPhase_) return;
  lastPercent_ = percent;
  lastPhase_ = progress.phase;
  if (mode_ == ProgressMode::Lines) {
    err_ << "progress: " << percent << "% (" << progress.phase << ")\n" << std::flush;
    return;
  }
  // Integer division rounds down: 50% fills 15 of the 30 cells, 99% fills 29, and only 100% fills
  // them all.
  const int filled = percent * kBarWidth / 100;
  // The whole line is drawn again, padded so a shorter phase name leaves nothing behind.
  std::string phase = progress.phase;
  phase.resize(std::max<size_t>(phase.size(), 20), ' ');
  err_ << "\rprogress: "
       << (percent < 10    ? "  "
           : percent < 100 ? " "
                           : "")
       << percent << "% [" << std::string(size_t(filled), '#')
       << std::string(size_t(kBarWidth - filled), '-') << "] " << phase << std::flush;
  // No newline was written, so the line is marked open for whoever writes next to end it first.
  line_.leftOpen();
}

}  // namespace tw::cli
