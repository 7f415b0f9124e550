#pragma once
// The use case "uninstall": the game gets its own content back and the program forgets its
// settings (uninstall.h). Both front ends call it: the command line's `uninstall` and the window
// programs' "/uninstall".
#include "core/operations/uninstall.h"
#include "core/program/app.h"
#include "core/use_cases/use_case.h"

namespace tw {

// Checks that the game is installed and its folders can be written (the sink may offer to restart
// elevated), then runs the uninstall on the scanned library; when it is
// done, nothing is current any more.
// sink: started ("PROGRESS_UNINSTALLING"), phaseProgress (the uninstall counts no steps, so
// progress is not called), finished, logLine and restartElevated.
UseCaseResult<UninstallResult> uninstallStadium(App& app, const OperationSink& sink = {});

}  // namespace tw
