#pragma once
// How a command that changes the game (install, uninstall, recover) follows its operation on
// standard error: the caption and the progress the options ask for, and with --verbose each line
// of the operation's log as it is written.
#include <string>

#include "cli/cli_context.h"
#include "cli/progress_view.h"
#include "core/use_cases/use_case.h"

namespace tw::cli {

class OperationView {
 public:
  // captionSuffix follows the caption on its line (install: ": <stadium name>").
  explicit OperationView(CliContext& ctx, std::string captionSuffix = {});
  OperationView(const OperationView&) = delete;
  OperationView& operator=(const OperationView&) = delete;

  // The sink to give the use case; it points at this view, which must outlive the operation.
  const OperationSink& sink() const { return sink_; }
  // Ends the bar's line; called once the operation has ended.
  void finish() { view_.finish(); }

 private:
  ProgressView view_;
  OperationSink sink_;
};

}  // namespace tw::cli
