#pragma once
// The use case "replace the stadium": the stadium chosen from the library goes into the game in
// place of the current one, and becomes current once it is there whole. Both front ends call it;
// the installation itself is install.h.
#include "core/operations/install.h"
#include "core/program/app.h"
#include "core/use_cases/use_case.h"
#include "packages/stadium_entry.h"

namespace tw {

// Checks that the game is installed, that its folders can be written (the sink may offer to
// restart elevated) and, while the databases are edited, that it does not run;
// then installs chosen (one of app.library.Stadiums) with the sink's progress and, when it is done,
// makes it app.library.CurrentStadium. An installation that stopped leaves the current stadium as
// it was.
UseCaseResult<InstallResult> replaceStadium(App& app, const StadiumEntryRef& chosen,
                                            const OperationSink& sink = {});

}  // namespace tw
