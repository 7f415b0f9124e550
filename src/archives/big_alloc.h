#pragma once
// The free-space list of an open BIG archive: the stretches of the data area that no entry
// uses. It lives in memory only; it is built when an archive is opened and consulted when an
// entry's new content needs a place. Segments keep their insertion order; that order decides
// which free stretch an allocation takes (the first that is large enough, not the smallest).
#include <cstdint>
#include <optional>
#include <vector>

namespace tw {

// A part of a segment that is left over after a cut survives only when it is longer than this;
// smaller parts are not worth remembering. Segments added directly are kept whatever their size.
inline constexpr int64_t kBigMinSegmentRemainder = 10240;
// Entry data starts on a multiple of this many bytes.
inline constexpr int64_t kBigDataAlignment = 16;

// One free segment.
class CBigAlloc {
 public:
  bool Killed = false;  // used up or too small: to be removed from the list
  int64_t Offset = 0;   // file offset of the first free byte
  int64_t Length = 0;   // number of free bytes

  // Whether the span [SpOffs, SpOffs + SpLen) lies wholly in this segment.
  bool WithinSegment(int64_t SpOffs, int64_t SpLen) const;
  // Takes the span out of this segment. Returns the part after the span as a new segment when
  // the span splits the segment into two parts that both survive; otherwise nothing. A span
  // that is not within the segment changes nothing.
  std::optional<CBigAlloc> RemoveSegment(int64_t SpOffs, int64_t SpLen);
};

// The ordered list of free segments of one archive.
class CBigFreeList {
 public:
  // Appends a segment (not killed) at the end of the list, whatever its size.
  void AddFreeSegment(int64_t offset, int64_t length);
  // Takes the span out of the last segment (searching from the end) that wholly contains it;
  // a split-off part goes to the end of the list, a killed segment leaves the list. A span that
  // lies in no segment changes nothing. Returns whether a segment contained the span.
  bool TakeSpan(int64_t offset, int64_t length);
  // Finds the first segment in list order with at least n + 16 bytes, takes n + 16 bytes from
  // its start and returns that start; -1 when no segment is large enough. The caller's data
  // begins at the returned offset rounded up to a multiple of 16, so it fits in what was taken.
  int64_t AllocateSpan(int64_t n);
  // Makes sure no segment covers any byte of the span, also when the span straddles segments or
  // only partly overlaps one: each overlapped part is cut out as TakeSpan would cut it.
  void excludeSpan(int64_t offset, int64_t length);

  const std::vector<CBigAlloc>& segments() const { return segments_; }
  void Clear() { segments_.clear(); }

 private:
  // Cuts [offset, offset + length) out of the segment at index k (the span must lie in it);
  // returns whether the segment at k is still there.
  bool cutAt(size_t k, int64_t offset, int64_t length);

  std::vector<CBigAlloc> segments_;
};

// offset rounded up to the next multiple of 16 (itself when it already is one).
inline int64_t alignBigOffset(int64_t offset) {
  return (offset + kBigDataAlignment - 1) / kBigDataAlignment * kBigDataAlignment;
}

}  // namespace tw
