/*
 * Turns the bytes an operation counts into progress reports for a sink. begin selects the phase,
 * advance and finishPhase fill its share, and report adds that share to those of the phases before
 * it. Counting starts with the first begin that finds its phase; until then advance and
 * finishPhase do nothing.
 */
#include "core/program/phase_progress.h"

#include <algorithm>

namespace tw {

std::string phaseTextKey(const std::string& phase) {
  std::string key = "PHASE_";
  for (char c : phase) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    key += c == ' ' ? '_' : c;
  }
  return key;
}

int phasePercent(const PhaseProgress& progress) {
  // Work without bytes counts as complete, which also keeps the division below from dividing by
  // zero.
  if (progress.totalBytes == 0) return 100;
  const uint64_t done = std::min(progress.doneBytes, progress.totalBytes);
  // Integer division rounds down: 1999 of 2000 bytes gives 99.
  return int(done * 100 / progress.totalBytes);
}

PhaseMeter::PhaseMeter(PhaseProgressSink sink, std::vector<Phase> phases)
    : sink_(std::move(sink)), phases_(std::move(phases)) {
  for (const Phase& p : phases_) total_ += p.bytes;
}

void PhaseMeter::begin(const std::string& name) {
  auto it = std::find_if(phases_.begin() + std::ptrdiff_t(current_), phases_.end(),
                         [&name](const Phase& p) { return p.name == name; });
  if (it == phases_.end()) return;  // an earlier phase or an unknown one: stay where it is
  const size_t index = size_t(it - phases_.begin());
  if (index != current_ || !started_) {
    // Phases jumped over count as done in full: going from the first to the third with shares of
    // 10, 20 and 30 sets phaseStart_ to 30.
    for (size_t k = current_; k < index; ++k) phaseStart_ += phases_[k].bytes;
    // Beginning the current phase again keeps the bytes it has already counted.
    if (index != current_) inPhase_ = 0;
    current_ = index;
  }
  started_ = true;
  report();
}

void PhaseMeter::advance(uint64_t bytes) {
  if (!started_ || current_ >= phases_.size()) return;
  // With a share of 100 and 90 counted, 30 more gives 100, not 120.
  inPhase_ = std::min(phases_[current_].bytes, inPhase_ + bytes);
  report();
}

void PhaseMeter::finishPhase() {
  if (!started_ || current_ >= phases_.size()) return;
  inPhase_ = phases_[current_].bytes;
  report();
}

void PhaseMeter::finishAll() {
  if (phases_.empty()) return;
  phaseStart_ = total_ - phases_.back().bytes;
  current_ = phases_.size() - 1;
  inPhase_ = phases_.back().bytes;
  started_ = true;
  report();
}

void PhaseMeter::report() {
  if (!sink_ || current_ >= phases_.size()) return;
  const uint64_t done = std::max(lastReported_, std::min(total_, phaseStart_ + inPhase_));
  lastReported_ = done;
  sink_(PhaseProgress{phases_[current_].name, done, total_});
}

}  // namespace tw
