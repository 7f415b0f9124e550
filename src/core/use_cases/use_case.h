#pragma once
// What the use cases (replace_stadium.h, add_package.h, uninstall_stadium.h,
// recover_operation.h) share: the sink through which a front end follows an operation, and the
// result every use case gives back. Both front ends call the same use cases; they only parse what
// the user asked for and present what came back.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/program/app.h"
#include "core/program/phase_progress.h"
#include "platform/error.h"

namespace tw {

// How a front end follows an operation. Every member may be left empty.
struct OperationSink {
  // The checks have passed and the work starts; caption is the language file's text for it
  // ("PROGRESS_REPLACING"). A front end shows its progress window here.
  std::function<void(const std::string& caption)> started;
  std::function<void(int percent)> progress;
  // The same work weighted by the bytes each phase reads and writes (phase_progress.h).
  std::function<void(const PhaseProgress&)> phaseProgress;
  // After started, once the work has ended, whatever the result.
  std::function<void()> finished;
  // Whether the game runs now (empty: asks the system about the edition's game program).
  std::function<bool()> gameRunning;
  // Each line of the operation's log as it is written (operation_log.h).
  std::function<void(const std::string& line)> logLine;
  // Starts this program again elevated and ends this one; offered when the game folder cannot be
  // written and the system can restart elevated (empty: no offer, as on the command line).
  std::function<void()> restartElevated;
};

enum class UseCaseStatus {
  Done,         // everything asked for was done
  NoGame,       // the game is not installed ("ERR_NOTINSTALLED" shown); nothing was tried
  GameRunning,  // the game runs and would read files being changed ("MAIN_GAMERUNNING" shown)
  NoSpace,      // a disk lacks the space the operation needs ("ERR_NOSPACE" shown); nothing tried
  Declined,     // places changed by something else would be overwritten and the user said no
  Failed,       // the operation ran and stopped; detail says how (its messages have been shown)
  GameNotWritable,  // the game's folders cannot be written ("ERR_GAMENOTWRITABLE"); nothing tried
  Unprepared,  // what is installed cannot be told, or the game's own stadium has no package and
               // none can be made (base_install.h; the reason shown); nothing tried
};

// Detail: what the operation underneath ended with (InstallResult, AddOutcome, ...).
template <typename Detail>
struct [[nodiscard]] UseCaseResult {
  UseCaseStatus status = UseCaseStatus::Done;
  Detail detail{};
  // The file operation that failed on the way, when one did: what was done, to which file, why.
  std::optional<Error> error;

  bool ok() const { return status == UseCaseStatus::Done; }
};

// The file layer's last error (fs::lastError()), kept out of this header's includes.
std::optional<Error> lastFileError();

// A use case that stopped before trying anything (the reason has been shown).
template <typename Detail>
UseCaseResult<Detail> refused(UseCaseStatus status) {
  UseCaseResult<Detail> out;
  out.status = status;
  return out;
}

// A use case whose operation ran and ended with detail: Done when done is true, else Failed with
// the file layer's last error (fs::lastError()).
template <typename Detail>
UseCaseResult<Detail> ended(Detail detail, bool done) {
  UseCaseResult<Detail> out;
  out.detail = std::move(detail);
  if (!done) {
    out.status = UseCaseStatus::Failed;
    out.error = lastFileError();
  }
  return out;
}

// True when the game is installed; otherwise shows "ERR_NOTINSTALLED" (GameTitle).
bool requireGame(App& app);

// Whether the game runs, by the sink's question or else the system's.
bool gameIsRunning(const App& app, const OperationSink& sink);

}  // namespace tw
