// The weighted progress of an operation: fixed total, never above it, never going back, however
// far a phase's real size is from what was planned for it.
#include "core/program/phase_progress.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(PhaseMeter, StaysWithinTheTotalAndNeverGoesBack) {
  std::vector<PhaseProgress> seen;
  PhaseMeter meter([&seen](const PhaseProgress& p) { seen.push_back(p); },
                   {{"checking", 100}, {"restoring", 0}, {"writing", 200}, {"closing", 50}});
  meter.begin("checking");
  meter.advance(40);
  meter.advance(500);  // more than planned: held at the phase's end
  meter.begin("writing");
  meter.advance(10);
  meter.begin("checking");  // an earlier phase: ignored
  meter.advance(1000);
  meter.begin("unknown");
  meter.begin("closing");
  meter.finishAll();

  const std::vector<std::pair<std::string, uint64_t>> expected = {
      {"checking", 0},  {"checking", 40}, {"checking", 100}, {"writing", 100},
      {"writing", 110}, {"writing", 300}, {"closing", 300},  {"closing", 350}};
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].phase, expected[i].first) << i;
    EXPECT_EQ(seen[i].doneBytes, expected[i].second) << i;
    EXPECT_EQ(seen[i].totalBytes, 350u) << i;
  }
}

TEST(PhaseMeter, ReportsNothingWithoutASinkOrBeforeAPhaseBegins) {
  PhaseMeter silent({}, {{"a", 10}});
  silent.begin("a");
  silent.finishAll();  // no sink: nothing to call, nothing to fail
  int calls = 0;
  PhaseMeter meter([&calls](const PhaseProgress&) { ++calls; }, {{"a", 10}});
  meter.advance(5);
  meter.finishPhase();
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tw
