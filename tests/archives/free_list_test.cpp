// The free-space list: cutting spans out of segments (the 10240-byte rule), list order, and
// allocation (n + 16 bytes from the first segment that is large enough).
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "archives/big_alloc.h"

namespace tw {
namespace {

using Seg = std::pair<int64_t, int64_t>;  // offset, length

// Keeps the order of the list, so a comparison checks each segment's position as well as its
// offset and length. Killed is not carried over.
std::vector<Seg> segs(const CBigFreeList& list) {
  std::vector<Seg> out;
  for (const auto& s : list.segments()) out.emplace_back(s.Offset, s.Length);
  return out;
}

// One operation on one list. result is what op returns: an offset or -1 for an allocation, 1 or 0
// for a take, and a constant 0 for an exclusion.
struct ListCase {
  const char* name;
  std::vector<Seg> before;
  std::function<int64_t(CBigFreeList&)> op;
  int64_t result;
  std::vector<Seg> after;
};

class FreeListCases : public ::testing::TestWithParam<ListCase> {};

TEST_P(FreeListCases, LeavesTheExpectedList) {
  const ListCase& c = GetParam();
  CBigFreeList list;
  for (auto [o, l] : c.before) list.AddFreeSegment(o, l);
  EXPECT_EQ(c.op(list), c.result);
  EXPECT_EQ(segs(list), c.after);
}

// With the 16 extra bytes allocate(100) needs 116, so a segment of 116 is used up and one of 115
// gives -1.
auto allocate(int64_t n) {
  return [n](CBigFreeList& l) { return l.AllocateSpan(n); };
}
// The cast to int64_t fits op's signature. 1 means the span lay inside one segment and was cut
// out.
auto take(int64_t o, int64_t n) {
  return [o, n](CBigFreeList& l) { return int64_t(l.TakeSpan(o, n)); };
}
// Returns a constant 0, so these cases are judged by the list alone. Unlike a take, the span may
// cross segment borders: 25000 to 35000 trims the end of one segment and the start of the next.
auto exclude(int64_t o, int64_t n) {
  return [o, n](CBigFreeList& l) {
    l.excludeSpan(o, n);
    return int64_t(0);
  };
}

// Covers 0 to 30000 and 50000 to 70000. A take of 5000 at 65000 ends exactly with the second
// segment, while 2000 at 29000 would run to 31000, past the first, and changes nothing.
const std::vector<Seg> kTwo = {{0, 30000}, {50000, 20000}};

INSTANTIATE_TEST_SUITE_P(
    FreeList, FreeListCases,
    ::testing::Values(
        ListCase{"ExactFitIsUsedUp", {{1000, 116}}, allocate(100), 1000, {}},
        ListCase{"TooSmallByOneIsSkipped", {{1000, 115}}, allocate(100), -1, {{1000, 115}}},
        ListCase{"Remainder10240IsDropped", {{1000, 116 + 10240}}, allocate(100), 1000, {}},
        ListCase{
            "Remainder10241Stays", {{1000, 116 + 10241}}, allocate(100), 1000, {{1116, 10241}}},
        ListCase{"FirstLargeEnoughNotSmallest",
                 {{0, 5000}, {10000, 200000}, {300000, 20000}},
                 allocate(15000),
                 10000,
                 {{0, 5000}, {25016, 184984}, {300000, 20000}}},
        ListCase{"InsideBothPartsSmallDropsSegment", {{0, 25480}}, take(10240, 5000), 1, {}},
        ListCase{"InsideOnlyAfterSurvivesTakesOldPlace",
                 kTwo,
                 take(100, 1000),
                 1,
                 {{1100, 28900}, {50000, 20000}}},
        ListCase{
            "InsideOnlyBeforeSurvives", kTwo, take(20000, 5000), 1, {{0, 20000}, {50000, 20000}}},
        ListCase{"InsideBothSurviveAfterPartAppended",
                 kTwo,
                 take(12000, 1000),
                 1,
                 {{0, 12000}, {50000, 20000}, {13000, 17000}}},
        ListCase{"AtEndShrinks", kTwo, take(65000, 5000), 1, {{0, 30000}, {50000, 15000}}},
        ListCase{"AtEndToExactly10240IsDropped", kTwo, take(60240, 9760), 1, {{0, 30000}}},
        ListCase{"SpanInNoSegmentChangesNothing", kTwo, take(29000, 2000), 0, kTwo},
        ListCase{"SmallSegmentAddedDirectlyStays", {{5, 10}}, take(100, 1), 0, {{5, 10}}},
        ListCase{"ExcludeStraddlingTwoSegments",
                 {{0, 30000}, {30000, 30000}},
                 exclude(25000, 10000),
                 0,
                 {{0, 25000}, {35000, 25000}}},
        ListCase{"ExcludeCoveringASegmentRemovesIt", kTwo, exclude(40000, 40000), 0, {{0, 30000}}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(CBigAlloc, RemoveSegmentReportsThePartAfterOnlyWhenBothSurvive) {
  CBigAlloc seg;
  seg.Offset = 100;
  seg.Length = 50000;
  EXPECT_TRUE(seg.WithinSegment(100, 50000));
  EXPECT_FALSE(seg.WithinSegment(99, 10));
  // The span may end at the segment's end, 50100, but not beyond it; 50000 + 101 is one byte over.
  EXPECT_FALSE(seg.WithinSegment(50000, 101));
  // Offsets are absolute: 20000 - 100 = 19900 bytes stay in seg, and 50100 - 20100 = 30000 go to
  // the returned part.
  auto after = seg.RemoveSegment(20000, 100);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Offset, 20100);
  EXPECT_EQ(after->Length, 30000);
  EXPECT_FALSE(after->Killed);
  EXPECT_EQ(seg.Offset, 100);
  EXPECT_EQ(seg.Length, 19900);

  // seg now runs from 100 to 20000, so nothing is left on either side.
  EXPECT_FALSE(seg.RemoveSegment(100, 19900));  // the whole segment
  EXPECT_TRUE(seg.Killed);
  EXPECT_EQ(seg.Length, 0);
}

TEST(BigAlignment, RoundsUpToSixteen) {
  EXPECT_EQ(alignBigOffset(1000), 1008);
  EXPECT_EQ(alignBigOffset(1024), 1024);
  EXPECT_EQ(alignBigOffset(5100), 5104);
}

}  // namespace
}  // namespace tw
