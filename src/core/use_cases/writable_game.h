#pragma once
// Before an operation changes the game: may this user write where it writes? A game installed
// under Program Files usually cannot be changed without administrator rights; finding out halfway
// would leave the game half changed, so the use cases ask first.
#include <filesystem>
#include <functional>

#include "core/program/app.h"
#include "core/use_cases/use_case.h"

namespace tw {

// True when the game folder and its data folder accept new files. Otherwise shows
// "ERR_GAMENOTWRITABLE" (the folder) and, where the system can restart the program elevated and
// the sink offers it, asks "ASK_ELEVATE"; on yes calls sink.restartElevated. False then.
[[nodiscard]] bool requireWritableGame(App& app, const OperationSink& sink);

}  // namespace tw
