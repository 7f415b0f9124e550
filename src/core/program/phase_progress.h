#pragma once
// Progress of a long operation weighted by the bytes each of its phases reads and writes, for
// front ends that show how far the work really is (the percent values of the progress window
// count steps, not bytes). The meter fixes the total before the first report and never moves
// back, so a phase that turns out larger than planned holds at its end instead of pushing the
// total past it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tw {

// The phases' names, as the command line shows them (the window programs look up their texts by
// these names, phaseTextKey).
inline const std::string kPhaseChecking = "checking the package";
inline const std::string kPhaseRestoring = "restoring";
inline const std::string kPhaseBackingUp = "backing up";
inline const std::string kPhaseWriting = "writing";
inline const std::string kPhaseDatabases = "databases";
inline const std::string kPhaseClosing = "closing archives";
// The databases are a few small files; their phase counts a fixed amount of that order.
inline constexpr uint64_t kDatabasePhaseBytes = uint64_t(1) << 20;

struct PhaseProgress {
  std::string phase;  // what is being done ("restoring", "writing", ...)
  uint64_t doneBytes = 0;
  uint64_t totalBytes = 0;
};

// The language file's key for a phase's name: "PHASE_" and the name in capitals, spaces as "_"
// ("closing archives" -> "PHASE_CLOSING_ARCHIVES").
std::string phaseTextKey(const std::string& phase);

// How far the work is, in whole percent from 0 to 100, rounded down: 100 only once all of it
// is done.
int phasePercent(const PhaseProgress& progress);

using PhaseProgressSink = std::function<void(const PhaseProgress&)>;

class PhaseMeter {
 public:
  struct Phase {
    std::string name;
    uint64_t bytes = 0;  // what the phase is expected to read and write
  };

  // phases in the order they run. Without a sink the meter reports nothing.
  PhaseMeter(PhaseProgressSink sink, std::vector<Phase> phases);

  // Moves to the start of the named phase (never back to an earlier one) and reports.
  void begin(const std::string& name);
  // Counts bytes read or written in the current phase, held at the phase's end.
  void advance(uint64_t bytes);
  // The current phase is over: its whole share is done.
  void finishPhase();
  // The operation is over: everything is done.
  void finishAll();

 private:
  void report();

  PhaseProgressSink sink_;
  std::vector<Phase> phases_;
  uint64_t total_ = 0;
  size_t current_ = 0;
  uint64_t phaseStart_ = 0;  // bytes of the phases before the current one
  uint64_t inPhase_ = 0;     // bytes counted in the current phase (at most its share)
  uint64_t lastReported_ = 0;
  bool started_ = false;
};

}  // namespace tw
