#pragma once
// The use case "recover": an installation or uninstall that was cut off (a crash, a power cut, a
// full disk) is finished or undone. The window programs run it at start-up, the command line
// before every command that changes the game and as `recover`.
#include <optional>

#include "core/app.h"
#include "core/operation_record.h"
#include "core/recovery.h"
#include "core/use_case.h"

namespace tw {

// Checks that the game is installed and looks for the record of an operation cut off. With no
// choice the user is asked ("RECOVER_FOUND", AppTitle and stadium name: Yes finishes, No
// restores); then "RECOVER_DONE" or "RECOVER_FAILED" (AppTitle) is shown. detail is nullopt when
// there was nothing to recover (Done), else how the recovery ended.
UseCaseResult<std::optional<RecoverResult>> recoverOperation(
    App& app, std::optional<RecoverChoice> choice = std::nullopt);

// The question start-up asks: when a record is found, "RECOVER_FOUND" (AppTitle, stadium name)
// asks Yes = finish, No = restore; then "RECOVER_DONE" or "RECOVER_FAILED" (AppTitle). nullopt
// when there was nothing to recover.
std::optional<RecoverResult> recoverAtStartup(App& app);

}  // namespace tw
