/*
 * Connects an operation's sink to standard error: caption and progress unless the mode is None,
 * log lines when verbose, even with --quiet.
 */
#include "cli/operation_view.h"

#include <ostream>
#include <utility>

namespace tw::cli {

OperationView::OperationView(CliContext& ctx, std::string captionSuffix)
    : view_(ctx.options.quiet ? ProgressMode::None : ctx.options.progress, ctx.err, ctx.errorLine,
            errorStreamIsTerminal()) {
  if (view_.mode() != ProgressMode::None) {
    sink_.started = [&ctx, suffix = std::move(captionSuffix)](const std::string& caption) {
      // Ends a bar line still open, so the caption starts on a line of its own.
      ctx.errorLine.end();
      ctx.err << caption << suffix << '\n';
    };
    view_.attach(sink_);
  }
  if (ctx.options.verbose)
    sink_.logLine = [&ctx](const std::string& line) {
      ctx.errorLine.end();
      ctx.err << "log: " << line << '\n';
    };
}

}  // namespace tw::cli
