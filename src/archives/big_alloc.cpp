#include "archives/big_alloc.h"

#include <algorithm>

namespace tw {

bool CBigAlloc::WithinSegment(int64_t SpOffs, int64_t SpLen) const {
  return SpOffs >= Offset && SpOffs + SpLen <= Offset + Length;
}

std::optional<CBigAlloc> CBigAlloc::RemoveSegment(int64_t SpOffs, int64_t SpLen) {
  if (!WithinSegment(SpOffs, SpLen)) return std::nullopt;
  const int64_t end = Offset + Length;
  const int64_t spEnd = SpOffs + SpLen;
  if (SpOffs == Offset && spEnd == end) {
    Killed = true;
    Offset = 0;
    Length = 0;
    return std::nullopt;
  }
  if (SpOffs == Offset) {
    Offset += SpLen;
    Length -= SpLen;
    if (Length <= kBigMinSegmentRemainder) Killed = true;
    return std::nullopt;
  }
  if (spEnd == end) {
    Length -= SpLen;
    if (Length <= kBigMinSegmentRemainder) Killed = true;
    return std::nullopt;
  }
  // The span lies strictly inside: a part before it and a part after it.
  CBigAlloc after;
  after.Offset = spEnd;
  after.Length = end - spEnd;
  const bool afterSurvives = after.Length > kBigMinSegmentRemainder;
  Length = SpOffs - Offset;
  if (Length <= kBigMinSegmentRemainder) Killed = true;
  if (afterSurvives && Killed) {
    // Only the part after survives: it takes this segment's place in the list.
    Offset = after.Offset;
    Length = after.Length;
    Killed = false;
    return std::nullopt;
  }
  if (!afterSurvives) return std::nullopt;
  return after;
}

void CBigFreeList::AddFreeSegment(int64_t offset, int64_t length) {
  CBigAlloc segment;
  segment.Offset = offset;
  segment.Length = length;
  segments_.push_back(segment);
}

bool CBigFreeList::cutAt(size_t k, int64_t offset, int64_t length) {
  std::optional<CBigAlloc> after = segments_[k].RemoveSegment(offset, length);
  if (after) segments_.push_back(*after);
  if (segments_[k].Killed) {
    segments_.erase(segments_.begin() + std::ptrdiff_t(k));
    return false;
  }
  return true;
}

bool CBigFreeList::TakeSpan(int64_t offset, int64_t length) {
  for (size_t k = segments_.size(); k-- > 0;) {
    if (segments_[k].WithinSegment(offset, length)) {
      cutAt(k, offset, length);
      return true;
    }
  }
  return false;
}

int64_t CBigFreeList::AllocateSpan(int64_t n) {
  const int64_t need = n + kBigDataAlignment;
  for (const CBigAlloc& segment : segments_) {
    if (segment.Length >= need) {
      const int64_t offset = segment.Offset;
      TakeSpan(offset, need);
      return offset;
    }
  }
  return -1;
}

void CBigFreeList::excludeSpan(int64_t offset, int64_t length) {
  if (length <= 0) return;
  const int64_t spanEnd = offset + length;
  // Parts split off go to the end of the list; they lie after the cut and cannot overlap it,
  // so walking on over them is harmless.
  for (size_t k = 0; k < segments_.size();) {
    const int64_t lo = std::max(segments_[k].Offset, offset);
    const int64_t hi = std::min(segments_[k].Offset + segments_[k].Length, spanEnd);
    if (lo >= hi) {
      ++k;
      continue;
    }
    if (cutAt(k, lo, hi - lo)) ++k;
  }
}

}  // namespace tw
