// 10FB encoder: three match finders/parsers sharing one command writer.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>

#include "codec/codec.h"
#include "codec/pieces.h"

namespace tw::codec {
namespace {

constexpr size_t kMaxDist = 131071;     // the publisher's encoder never goes further back
constexpr size_t kFullWindow = 131072;  // what the 4-byte command reaches and decoders accept
constexpr size_t kMaxLen4 = 1028;       // longest copy of one 4-byte command
constexpr size_t kLitBlockMax = 112;    // longest literal block
constexpr uint32_t kNone = 0xFFFFFFFFu;

inline uint32_t read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t read64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the common prefix of a and b, at most limit bytes (b < a, both inside the input).
inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t n = 0;
  while (n + 8 <= limit) {
    const uint64_t x = read64(a + n) ^ read64(b + n);
    if (x != 0) return n + static_cast<size_t>(__builtin_ctzll(x) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Bytes one command takes to copy len bytes from dist back; 0 when no command can code it.
inline unsigned commandCost(size_t len, size_t dist) {
  if (len <= 10 && dist <= 1024) return len >= 3 ? 2 : 0;
  if (len <= 67 && dist <= 16384) return len >= 4 ? 3 : 0;
  if (len >= 5 && len <= kMaxLen4) return 4;
  return 0;
}

// Shortest length that can be coded at this distance.
inline size_t minLengthAt(size_t dist) {
  return dist <= 1024 ? 3 : dist <= 16384 ? 4 : 5;
}

// Bytes a match saves over sending its bytes as literals; the figure matchers compare.
inline long gainOf(size_t len, size_t dist) {
  const unsigned c = commandCost(std::min(len, kMaxLen4), dist);
  return c == 0 ? -1 : static_cast<long>(len) - static_cast<long>(c);
}

// Writes commands into a buffer sized beforehand (outputBound). Literals accumulate from
// litStart; a copy or the end flushes them: full blocks first, the last 0-3 ride on the command.
// A piece that is not the stream's last ends without the stop command and leaves its last 0-3
// literals unwritten: joinPieces() hands them to the next piece's first command.
class Writer {
 public:
  Writer(std::span<const uint8_t> in, uint8_t* out, size_t capacity, bool endsStream)
      : in_(in), begin_(out), out_(out), end_(out + capacity), endsStream_(endsStream) {}

  size_t pendingLiterals(size_t pos) const { return pos - litStart_; }
  size_t written() const { return static_cast<size_t>(out_ - begin_); }
  // The literals finish() left unwritten at the end of a piece that does not end the stream.
  size_t leftover() const { return endsStream_ ? 0 : leftover_; }

  // Emits the literals before pos and a copy of len bytes from dist back; the next literal run
  // starts where the copy ends.
  void copyAndAdvance(size_t pos, size_t len, size_t dist) {
    copy(pos, len, dist);
    litStart_ = pos + len;
  }

  // Emits the literals left before end and, when this piece ends the stream, the stop command.
  void finish(size_t end) {
    const size_t lits = flushBlocks(end);
    leftover_ = lits;
    if (!endsStream_) return;
    room(1 + lits);
    *out_++ = static_cast<uint8_t>(0xFC | lits);
    append(in_.data() + end - lits, lits);
  }

 private:
  void copy(size_t pos, size_t len, size_t dist) {
    size_t lits = flushBlocks(pos);
    const uint8_t* litp = in_.data() + pos - lits;
    while (len > 0) {
      size_t chunk = len;
      const size_t minLen = minLengthAt(dist);
      if (commandCost(chunk, dist) == 0) {
        // Too long for one command: take the longest piece that leaves a codable remainder.
        chunk = kMaxLen4;
        if (len - chunk != 0 && len - chunk < minLen) chunk = len - minLen;
      }
      const size_t d = dist - 1;
      const size_t c = chunk;
      room(4 + lits);
      if (c <= 10 && dist <= 1024) {
        out_[0] = static_cast<uint8_t>(((d >> 3) & 0x60) | ((c - 3) << 2) | lits);
        out_[1] = static_cast<uint8_t>(d);
        out_ += 2;
      } else if (c <= 67 && dist <= 16384) {
        out_[0] = static_cast<uint8_t>(0x80 | (c - 4));
        out_[1] = static_cast<uint8_t>((lits << 6) | (d >> 8));
        out_[2] = static_cast<uint8_t>(d);
        out_ += 3;
      } else {
        out_[0] = static_cast<uint8_t>(0xC0 | ((d >> 12) & 0x10) | (((c - 5) >> 6) & 0x0C) | lits);
        out_[1] = static_cast<uint8_t>(d >> 8);
        out_[2] = static_cast<uint8_t>(d);
        out_[3] = static_cast<uint8_t>(c - 5);
        out_ += 4;
      }
      append(litp, lits);
      lits = 0;
      len -= chunk;
    }
  }

  // Every command saves a byte over its literals, so outputBound() holds; this guards it.
  void room(size_t bytes) const {
    if (bytes > static_cast<size_t>(end_ - out_))
      throw std::logic_error("10FB encoder wrote past its output bound");
  }
  void append(const uint8_t* p, size_t n) {
    if (n == 0) return;  // p may be the null data() of an empty input
    std::memcpy(out_, p, n);
    out_ += n;
  }

  // Writes the literal blocks of the pending run; returns the 0-3 bytes left over.
  size_t flushBlocks(size_t pos) {
    size_t start = litStart_;
    size_t run = pos - start;
    while (run >= 4) {
      const size_t n = std::min(kLitBlockMax, run & ~size_t{3});
      room(1 + n);
      *out_++ = static_cast<uint8_t>(0xE0 | (n / 4 - 1));
      append(in_.data() + start, n);
      start += n;
      run -= n;
    }
    return run;
  }

  std::span<const uint8_t> in_;
  uint8_t* begin_;
  uint8_t* out_;
  uint8_t* end_;
  bool endsStream_;
  size_t litStart_ = 0;
  size_t leftover_ = 0;
};

inline uint32_t hash4(const uint8_t* p, unsigned bits) {
  return (read32(p) * 2654435761u) >> (32 - bits);
}
inline uint32_t hash3(const uint8_t* p, unsigned bits) {
  return ((read32(p) << 8) * 2654435761u) >> (32 - bits);
}

// Bytes the writer spends on a copy of len bytes from dist back (long copies take several
// commands); 0 when it cannot be coded.
inline size_t copyCost(size_t len, size_t dist) {
  if (len <= kMaxLen4) return commandCost(len, dist);
  const size_t minLen = minLengthAt(dist);
  size_t cost = 0;
  while (len > kMaxLen4) {
    size_t chunk = kMaxLen4;
    if (len - chunk < minLen) chunk = len - minLen;
    cost += 4;
    len -= chunk;
  }
  return cost + commandCost(len, dist);
}

// Holds the last copy back until the next one is known, so the next one can start earlier: over
// the literals between them, and into the held copy where its last bytes also match at the next
// one's distance and the two commands then cost less. A greedy parser finds a match where its
// search happens to look, which is often a few bytes after where the same match begins.
class HeldCopyWriter {
 public:
  HeldCopyWriter(std::span<const uint8_t> in, Writer& w) : base_(in.data()), w_(w) {}

  size_t pendingLiterals(size_t pos) const {
    return held_.len > 0 ? pos - (held_.pos + held_.len) : w_.pendingLiterals(pos);
  }

  // Returns where the copy now starts.
  __attribute__((always_inline)) size_t copy(size_t pos, size_t len, size_t dist) {
    const size_t floor = held_.len > 0 ? held_.pos + held_.len : pos - w_.pendingLiterals(pos);
    while (pos > floor && pos > dist && base_[pos - 1] == base_[pos - 1 - dist]) {
      --pos;
      ++len;
    }
    if (held_.len > 0 && pos == held_.pos + held_.len && pos > dist &&
        base_[pos - 1] == base_[pos - 1 - dist] && reachesCheaperCut(pos, dist))
      startInsideHeld(pos, len, dist);
    release();
    held_ = Held{pos, len, dist};
    return pos;
  }

  void finish(size_t end) {
    release();
    w_.finish(end);
  }

  size_t heldDist() const { return held_.len > 0 ? held_.dist : 0; }
  // Whether the held copy ends at end and could gain from running on at another distance: one
  // that takes the 2-byte command cannot, any other copy costs as much.
  bool heldMayRunOn(size_t end) const {
    return held_.len > 0 && held_.pos + held_.len == end && (held_.len > 10 || held_.dist > 1024);
  }

  // The held copy ends at end, where its match stops. When the bytes from end on (ext of them)
  // go on matching at dist, and so do the held copy's last bytes, a copy at dist that starts
  // inside the held one and covers those ext bytes may cost less than the held copy as it is
  // and the ext bytes as literals. Returns whether it was taken.
  bool continueHeld(size_t end, size_t ext, size_t dist) {
    size_t back = 0;
    const size_t maxBack = std::min(held_.len, end - dist);
    while (back < maxBack && base_[end - 1 - back] == base_[end - 1 - back - dist]) ++back;
    const size_t minLen = minLengthAt(dist);
    size_t bestK = 0;
    size_t bestCost = copyCost(held_.len, held_.dist) + ext;
    auto consider = [&](size_t k) {
      if (k == 0 || k > back || ext + k < minLen) return;
      const size_t c = pairCost(k, ext, dist);
      if (c < bestCost) {
        bestCost = c;
        bestK = k;
      }
    };
    consider(minLen > ext ? minLen - ext : 1);
    if (held_.len > kMaxLen4) consider(held_.len % kMaxLen4);
    if (held_.len > 67) consider(held_.len - 67);
    if (held_.len > 10 && held_.dist <= 1024) consider(held_.len - 10);
    for (size_t r = std::min(held_.len, minLengthAt(held_.dist) - 1) + 1; r-- > 0;)
      consider(held_.len - r);
    if (bestK == 0) return false;
    held_.len -= bestK;
    if (held_.len > 0 && copyCost(held_.len, held_.dist) == 0) held_.len = 0;  // literals now
    release();
    held_ = Held{end - bestK, ext + bestK, dist};
    return true;
  }

 private:
  struct Held {
    size_t pos = 0;
    size_t len = 0;
    size_t dist = 0;
  };

  // False when the new copy at pos cannot start far enough back into the held copy to make the
  // held one cheaper (see below): the byte at the shortest such cut does not match.
  bool reachesCheaperCut(size_t pos, size_t dist) const {
    if (held_.dist == dist) return true;
    const size_t h = held_.len;
    size_t cut = h - minLengthAt(held_.dist) + 1;
    if (h > kMaxLen4)
      cut = h % kMaxLen4;
    else if (h > 67)
      cut = h - 67;
    else if (h > 10 && held_.dist <= 1024)
      cut = h - 10;
    if (cut == 0) cut = 1;
    return cut <= pos - dist && base_[pos - cut] == base_[pos - cut - dist];
  }

  // Moves the start of the new copy (pos, len) back into the held copy where that makes the
  // pair cheaper; the byte before pos is known to match at the new distance.
  __attribute__((noinline)) void startInsideHeld(size_t& pos, size_t& len, size_t dist) {
    // How far this copy could start inside the held one (all of it at the same distance).
    size_t back = held_.len;
    if (held_.dist != dist) {
      const size_t maxBack = std::min(held_.len, pos - dist);
      back = 1;
      while (back + 8 <= maxBack) {
        const uint64_t x = read64(base_ + pos - back - 8) ^ read64(base_ + pos - back - 8 - dist);
        if (x != 0) {
          back += static_cast<size_t>(__builtin_clzll(x) >> 3);
          break;
        }
        back += 8;
      }
      if (back + 8 > maxBack) {
        while (back < maxBack && base_[pos - 1 - back] == base_[pos - 1 - back - dist]) ++back;
      }
    }
    // The new copy costs more the longer it grows, the held one less only where it drops
    // under a command's limit: to whole 4-byte commands, the 3-byte command's longest, the
    // 2-byte one's, or too short to code at all (its bytes go out as literals). The cut worth
    // trying is the smallest that reaches each of those.
    size_t bestK = 0;
    size_t bestCost = pairCost(0, len, dist);
    auto consider = [&](size_t k) __attribute__((always_inline)) {
      if (k == 0 || k > back) return;
      const size_t c = pairCost(k, len, dist);
      if (c < bestCost) {
        bestCost = c;
        bestK = k;
      }
    };
    if (held_.len > kMaxLen4) consider(held_.len % kMaxLen4);  // one 4-byte command per 1,028
    if (held_.len > 67) consider(held_.len - 67);
    if (held_.len > 10 && held_.dist <= 1024) consider(held_.len - 10);
    for (size_t r = std::min(held_.len, minLengthAt(held_.dist) - 1) + 1; r-- > 0;)
      consider(held_.len - r);
    held_.len -= bestK;
    pos -= bestK;
    len += bestK;
    if (held_.len > 0 && copyCost(held_.len, held_.dist) == 0) held_.len = 0;  // literals now
    if (held_.len == 0) {  // swallowed whole: go on over the literals before it
      const size_t before = pos - w_.pendingLiterals(pos);
      while (pos > before && pos > dist && base_[pos - 1] == base_[pos - 1 - dist]) {
        --pos;
        ++len;
      }
    }
  }

  // What the held copy cut short by k and the new copy grown by k cost together; bytes the held
  // copy can no longer code go out as literals.
  size_t pairCost(size_t k, size_t len, size_t dist) const {
    const size_t rest = held_.len - k;
    const size_t heldCost = rest == 0 ? 0 : copyCost(rest, held_.dist);
    return (heldCost == 0 ? rest : heldCost) + copyCost(len + k, dist);
  }

  __attribute__((always_inline)) void release() {
    if (held_.len > 0) w_.copyAndAdvance(held_.pos, held_.len, held_.dist);
    held_ = Held{};
  }

  const uint8_t* base_;
  Writer& w_;
  Held held_;
};

// ---------------------------------------------------------------- fast: one probe per table
// Three hash tables of one slot each: one keyed on 8 bytes (finds long matches further back),
// one on 4 bytes (the most recent short one), one on 3 bytes (the 3-byte copies within 1,024
// bytes that only the 2-byte command can code: most of what pictures and code offer). Each
// position probes each table once, and a match shorter than 32 is weighed against the one a
// byte later. The tables are small on purpose (224 KiB together): the probes are random reads,
// and tables that stay in the core's own cache made this parser 1.7 times as fast as tables
// 3.5 times the size, for 0.9 % more output.
inline uint32_t hash8(const uint8_t* p, unsigned bits) {
  return static_cast<uint32_t>((read64(p) * 0xCF1BBCDCB7A56463ull) >> (64 - bits));
}

void encodeFast(std::span<const uint8_t> in, Writer& w) {
  constexpr unsigned kBits8 = 14;
  constexpr unsigned kBits4 = 15;
  constexpr unsigned kBits3 = 13;
  const size_t n = in.size();
  const uint8_t* base = in.data();
  if (n < 16) {
    w.finish(n);
    return;
  }
  std::vector<uint32_t> t8(size_t{1} << kBits8, kNone);
  std::vector<uint32_t> t4(size_t{1} << kBits4, kNone);
  std::vector<uint32_t> t3(size_t{1} << kBits3, kNone);
  const size_t limit = n - 8;  // last position where an 8-byte read stays inside the input
  auto insert = [&](size_t p) {
    t8[hash8(base + p, kBits8)] = static_cast<uint32_t>(p);
    t4[hash4(base + p, kBits4)] = static_cast<uint32_t>(p);
    t3[hash3(base + p, kBits3)] = static_cast<uint32_t>(p);
  };
  // The longest match the tables offer at p (0 when none); inserts p. Inlined by force: called
  // from two places, the compiler otherwise keeps it a call, and it runs for every position.
  auto probe = [&](size_t p, size_t & dist) __attribute__((always_inline))->size_t {
    const uint8_t* cur = base + p;
    const uint32_t h8 = hash8(cur, kBits8);
    const uint32_t h4 = hash4(cur, kBits4);
    const uint32_t c8 = t8[h8];
    const uint32_t c4 = t4[h4];
    t8[h8] = static_cast<uint32_t>(p);
    t4[h4] = static_cast<uint32_t>(p);
    const uint32_t h3 = hash3(cur, kBits3);
    const uint32_t c3 = t3[h3];
    t3[h3] = static_cast<uint32_t>(p);
    if (c8 != kNone && p - c8 <= kMaxDist && read64(base + c8) == read64(cur)) {
      dist = p - c8;
      return 8 + matchLength(cur + 8, base + c8 + 8, n - p - 8);
    }
    if (c4 != kNone && p - c4 <= kMaxDist && read32(base + c4) == read32(cur)) {
      const size_t len = 4 + matchLength(cur + 4, base + c4 + 4, n - p - 4);
      if (len >= minLengthAt(p - c4)) {
        dist = p - c4;
        return len;
      }
    }
    if (c3 != kNone && p - c3 <= 1024 &&
        (read32(base + c3) & 0xFFFFFF) == (read32(cur) & 0xFFFFFF)) {
      dist = p - c3;
      return 3 + matchLength(cur + 3, base + c3 + 3, n - p - 3);
    }
    return 0;
  };
  HeldCopyWriter out(in, w);
  size_t pos = 0;
  size_t misses = 0;
  while (pos <= limit) {
    size_t dist = 0;
    size_t len = probe(pos, dist);
    if (len == 0) {
      ++misses;
      pos += 1 + (misses >> 6);  // skip faster through data that does not compress
      continue;
    }
    if (len < 32 && pos + 1 <= limit) {
      // Lazy step: a match one byte later that saves more wins. Short matches are the ones
      // worth a second look; a long one is taken as it is.
      size_t distNext = 0;
      const size_t lenNext = probe(pos + 1, distNext);
      if (lenNext > 0 && gainOf(lenNext, distNext) > gainOf(len, dist)) {
        ++pos;
        len = lenNext;
        dist = distNext;
      }
    }
    const size_t end = pos + len;
    pos = out.copy(pos, len, dist);  // may start it earlier; it ends here all the same
    for (size_t p = pos + 1; p < end && p <= limit; p += 2)
      insert(p);  // every other position: most of the gain, half the cost
    if (end - 2 <= limit) insert(end - 2);
    if (end - 1 <= limit) insert(end - 1);
    pos = end;
    misses = 0;
  }
  out.finish(n);
}

// ---------------------------------------------------------------- default: chains + lazy
// The chains are keyed on 5 bytes, not 4: in fixed-size records (a player database) most 4-byte
// keys recur in a large share of the records (a field's few values, zero padding), so the
// newest candidates of a 4-byte chain are mostly records that match for 4 bytes only, and the
// one that goes on matching lies beyond the chain's depth. Keyed on 5 bytes the candidates
// are fewer and better; the matches of just 4 bytes, which those chains cannot hold, come from
// a table of the newest position of each 4-byte key, as the 3-byte ones do (4 bytes are only
// worth a command within 16,384 bytes, where the newest is nearly always the one to take).
inline uint32_t hash5(const uint8_t* p, unsigned bits) {
  const uint64_t v = uint64_t{read32(p)} | uint64_t{p[4]} << 32;
  return static_cast<uint32_t>((v * 0xCF1BBCDCB7A56463ull) >> (64 - bits));
}

class ChainFinder {
 public:
  static constexpr unsigned kBits = 17;
  static constexpr size_t kWindow = size_t{1} << 17;  // > kMaxDist, so ring slots never alias
  static constexpr unsigned kBits3 = 13;  // one probe; 8 Ki slots for a 1,024-byte reach
  static constexpr unsigned kBits4 = 15;  // one probe; 32 Ki slots

  explicit ChainFinder(std::span<const uint8_t> in)
      : base_(in.data()),
        n_(in.size()),
        head_(size_t{1} << kBits, kNone),
        head3_(size_t{1} << kBits3, kNone),
        head4_(size_t{1} << kBits4, kNone),
        prev_(kWindow, kNone) {}

  // Positions go in at most once and in increasing order, so every chain runs newest first.
  void insert(size_t pos) {
    if (pos + 4 > n_ || pos < next_) return;
    next_ = pos + 1;
    index(pos);
  }

  struct Match {
    size_t len = 0;
    size_t dist = 0;
    long gain = 0;
  };

  // Best match at pos by gain among the newest depth candidates of its chain; inserts pos.
  Match find(size_t pos, size_t niceLen, unsigned depth) {
    return search<true>(pos, niceLen, depth);
  }
  // The same without inserting pos; positions after pos may already be inserted.
  Match peek(size_t pos, size_t niceLen, unsigned depth) {
    return search<false>(pos, niceLen, depth);
  }

 private:
  template <bool kInsert>
  Match search(size_t pos, size_t niceLen, unsigned depth) {
    Match best;
    if (pos + 4 > n_) return best;
    const uint8_t* cur = base_ + pos;
    const size_t limit = n_ - pos;
    // The parser nearly always asks for the next position next: start loading its chain head.
    if (limit > 5) __builtin_prefetch(&head_[hash5(cur + 1, kBits)]);
    // A 3-byte match is only worth it close by; one probe of the 3-byte table finds it.
    {
      const uint32_t c = head3_[hash3(cur, kBits3)];
      if (c != kNone && c < pos && pos - c <= 1024) {
        const size_t len = matchLength(cur, base_ + c, limit);
        if (len >= 3) best = Match{len, pos - c, gainOf(len, pos - c)};
      }
    }
    const uint32_t first4 = read32(cur);
    {
      const uint32_t c = head4_[hash4(cur, kBits4)];
      if (c != kNone && c < pos && pos - c <= kMaxDist && read32(base_ + c) == first4) {
        const size_t len = 4 + matchLength(cur + 4, base_ + c + 4, limit - 4);
        const long g = gainOf(len, pos - c);
        if (g > best.gain) best = Match{len, pos - c, g};
      }
    }
    uint32_t c = limit >= 5 ? head_[hash5(cur, kBits)] : kNone;
    unsigned chain = depth;
    while (c != kNone && chain-- > 0) {
      if (c >= pos) {  // inserted ahead of a peeked position
        c = prev_[c & (kWindow - 1)];
        continue;
      }
      const size_t dist = pos - c;
      if (dist > kMaxDist) break;
      const uint8_t* m = base_ + c;
      // The byte just past the best length so far must match for this candidate to be longer.
      const size_t probe = best.len < limit ? best.len : 0;
      if (read32(m) == first4 && m[probe] == cur[probe]) {
        const size_t len = 4 + matchLength(cur + 4, m + 4, limit - 4);
        const long g = gainOf(len, dist);
        if (g > best.gain) {
          best = Match{len, dist, g};
          if (len >= niceLen) break;
        }
      }
      c = prev_[c & (kWindow - 1)];
    }
    if (kInsert && pos >= next_) {
      next_ = pos + 1;
      index(pos);
    }
    return best;
  }

 public:
  // Distances (other than notDist) at which the 4 bytes before end and the byte at end recur;
  // calls fn(dist) for up to `depth` of them, nearest first, until fn returns true.
  template <class Fn>
  void continuations(size_t end, size_t notDist, unsigned depth, Fn&& fn) const {
    if (end < 4 || end + 1 > n_) return;
    const size_t at = end - 4;
    const uint8_t* cur = base_ + at;
    uint32_t c = head_[hash5(cur, kBits)];
    const uint32_t first4 = read32(cur);
    while (c != kNone && depth > 0) {
      if (c >= at) {
        c = prev_[c & (kWindow - 1)];
        continue;
      }
      const size_t dist = at - c;
      if (dist > kMaxDist) return;
      --depth;
      if (dist != notDist && read32(base_ + c) == first4 && base_[c + 4] == cur[4] && fn(dist))
        return;
      c = prev_[c & (kWindow - 1)];
    }
  }

 private:
  void index(size_t pos) {
    const uint8_t* p = base_ + pos;
    head3_[hash3(p, kBits3)] = static_cast<uint32_t>(pos);
    head4_[hash4(p, kBits4)] = static_cast<uint32_t>(pos);
    if (pos + 5 > n_) return;
    const uint32_t h = hash5(p, kBits);
    prev_[pos & (kWindow - 1)] = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
  }

  const uint8_t* base_;
  size_t n_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> head4_;
  std::vector<uint32_t> prev_;
  size_t next_ = 0;  // the first position not inserted yet
};

// lazyLimit: a match at least this long is taken without looking one byte further.
// The search one byte further only has to beat a match already in hand, so it walks half the
// chain, a quarter when that match is already good (zlib's trick); the depth saved goes into
// the first search, which finds most of what is coded. Through long runs without any match
// (noise in pictures, packed data) the parser steps faster, as the fast one does.
void encodeLazy(std::span<const uint8_t> in, Writer& w, unsigned depth, size_t niceLen,
                size_t lazyLimit) {
  const size_t n = in.size();
  constexpr size_t kGood = 8;
  const unsigned lazyDepth = std::max(depth / 2, 1u);
  const unsigned goodDepth = std::max(depth / 4, 1u);
  ChainFinder finder(in);
  HeldCopyWriter out(in, w);
  size_t pos = 0;
  ChainFinder::Match cur = finder.find(pos, niceLen, depth);
  size_t misses = 0;
  while (pos < n) {
    if (cur.gain <= 0) {
      ++misses;
      pos += 1 + (misses >> 7);
      cur = finder.find(pos, niceLen, depth);
      continue;
    }
    misses = 0;
    // Lazy step: a better match one byte later wins over this one.
    if (cur.len < lazyLimit && pos + 1 < n) {
      const ChainFinder::Match next =
          finder.find(pos + 1, niceLen, cur.len >= kGood ? goodDepth : lazyDepth);
      if (next.gain > cur.gain) {
        ++pos;
        cur = next;
        continue;
      }
      if (cur.len > 10 && cur.len <= 13 && cur.dist <= 1024) {
        // Match-length choice: 10 bytes from this near take the 2-byte command, 11 need the
        // 3-byte one. When the bytes left over start a match at least as good as the one after
        // the full copy, the shorter copy saves a byte.
        for (size_t p = pos + 2; p < pos + cur.len; ++p) finder.insert(p);
        const ChainFinder::Match afterShort = finder.peek(pos + 10, niceLen, depth);
        const ChainFinder::Match afterFull = finder.peek(pos + cur.len, niceLen, depth);
        if (afterShort.gain > 0 && afterShort.gain + 1 > afterFull.gain) {
          out.copy(pos, 10, cur.dist);
          pos += 10;
          cur = afterShort;
          continue;
        }
        out.copy(pos, cur.len, cur.dist);
        pos += cur.len;
        finder.insert(pos);  // what find() would have done besides repeating the peek
        cur = afterFull;
        continue;
      }
      out.copy(pos, cur.len, cur.dist);
      for (size_t p = pos + 2; p < pos + cur.len; ++p) finder.insert(p);
    } else {
      out.copy(pos, cur.len, cur.dist);
      for (size_t p = pos + 1; p < pos + cur.len; ++p) finder.insert(p);
    }
    pos += cur.len;
    cur = finder.find(pos, niceLen, depth);
    if (cur.gain <= 0 && out.heldMayRunOn(pos)) {
      // Nothing starts here: perhaps the held copy's last bytes and these go on together at
      // another distance (a counter's low byte 256 records back, after zero padding).
      size_t taken = 0;
      finder.continuations(pos, out.heldDist(), 4, [&](size_t d) {
        const size_t ext = matchLength(in.data() + pos, in.data() + pos - d, n - pos);
        if (ext == 0 || !out.continueHeld(pos, ext, d)) return false;
        taken = ext;
        return true;
      });
      if (taken > 0) {
        for (size_t p = pos + 1; p < pos + taken; ++p) finder.insert(p);
        pos += taken;
        cur = finder.find(pos, niceLen, depth);
      }
    }
  }
  out.finish(n);
}

// ---------------------------------------------------------------- max: binary tree + optimal parse
// A binary tree per 4-byte hash (rooted at the newest position, so the walk meets older
// positions as it goes) returns, for one position, matches of strictly increasing length and
// increasing distance.
class TreeFinder {
 public:
  static constexpr unsigned kBits = 17;
  static constexpr unsigned kBits3 = 14;
  // Twice the reach: a candidate a whole window back must not share its slot with pos.
  static constexpr size_t kWindow = size_t{1} << 18;

  struct Match {
    uint32_t len;
    uint32_t dist;
  };

  TreeFinder(std::span<const uint8_t> in, unsigned depth)
      : base_(in.data()),
        n_(in.size()),
        depth_(depth),
        head_(size_t{1} << kBits, kNone),
        head3_(size_t{1} << kBits3, kNone),
        son_(2 * kWindow, kNone) {}

  // Matches at pos (codable ones only), shortest first; inserts pos.
  size_t find(size_t pos, size_t lenLimit, Match* out) { return walk<true>(pos, lenLimit, out); }
  void skip(size_t pos, size_t lenLimit) { walk<false>(pos, lenLimit, nullptr); }

 private:
  template <bool kReport>
  size_t walk(size_t pos, size_t lenLimit, Match* out) {
    if (n_ - pos < 4 || lenLimit < 4) return 0;
    const uint8_t* cur = base_ + pos;
    size_t count = 0;
    size_t maxLen = 2;
    const uint32_t h3 = hash3(cur, kBits3);
    if constexpr (kReport) {
      const uint32_t c3 = head3_[h3];
      if (c3 != kNone && pos - c3 <= 1024) {
        const size_t len = matchLength(cur, base_ + c3, lenLimit);
        if (len >= 3) {
          out[count++] = Match{static_cast<uint32_t>(len), static_cast<uint32_t>(pos - c3)};
          maxLen = len;
        }
      }
    }
    head3_[h3] = static_cast<uint32_t>(pos);

    // The parse asks for the next position next: start loading its tree's root.
    if (n_ - pos > 4) __builtin_prefetch(&head_[hash4(cur + 1, kBits)]);
    const uint32_t h = hash4(cur, kBits);
    uint32_t curMatch = head_[h];
    head_[h] = static_cast<uint32_t>(pos);
    uint32_t* ptr0 = &son_[2 * (pos & (kWindow - 1)) + 1];
    uint32_t* ptr1 = &son_[2 * (pos & (kWindow - 1))];
    size_t len0 = 0;
    size_t len1 = 0;
    unsigned depth = depth_;
    for (;;) {
      if (curMatch == kNone || depth-- == 0 || pos - curMatch > kFullWindow) {
        *ptr0 = kNone;
        *ptr1 = kNone;
        break;
      }
      const size_t delta = pos - curMatch;
      uint32_t* pair = &son_[2 * (curMatch & (kWindow - 1))];
      const uint8_t* pb = base_ + curMatch;
      size_t len = std::min(len0, len1);
      if (pb[len] == cur[len]) {
        len += 1 + matchLength(cur + len + 1, pb + len + 1, lenLimit - len - 1);
        if (len > maxLen) {
          maxLen = len;
          if constexpr (kReport) {
            if (len >= minLengthAt(delta)) {
              out[count++] = Match{static_cast<uint32_t>(len), static_cast<uint32_t>(delta)};
            }
          }
        }
        if (len == lenLimit) {
          *ptr1 = pair[0];
          *ptr0 = pair[1];
          break;
        }
      }
      if (pb[len] < cur[len]) {
        *ptr1 = curMatch;
        ptr1 = pair + 1;
        curMatch = *ptr1;
        len1 = len;
      } else {
        *ptr0 = curMatch;
        ptr0 = pair;
        curMatch = *ptr0;
        len0 = len;
      }
    }
    return count;
  }

  const uint8_t* base_;
  size_t n_;
  unsigned depth_;
  std::vector<uint32_t> head_;
  std::vector<uint32_t> head3_;
  std::vector<uint32_t> son_;
};

// Extra bytes the r+1-th literal of a run costs: 1, plus a block header whenever the run's
// block part grows into a new block.
inline uint32_t literalPrice(uint32_t run) {
  auto blocks = [](uint32_t r) { return ((r & ~3u) + kLitBlockMax - 1) / kLitBlockMax; };
  return 1 + blocks(run + 1) - blocks(run);
}

// Nodes one tree walk visits at most. A walk cut short leaves the tree cut where it stopped
// (the new node's subtrees end there), so later walks find less than the cut alone explains:
// fixed-size records packed 0.6 % better at 1,024 than at 256, at the same speed, because
// whole walks stay cheaper than repairing the tree with shallow ones. Nothing changed above
// 1,024.
constexpr unsigned kTreeDepth = 1024;

void encodeOptimal(std::span<const uint8_t> in, Writer& w) {
  const size_t n = in.size();
  const uint8_t* base = in.data();
  // A match this long is taken without weighing alternatives. The tree compares candidates
  // only this far, so on repetitive data it must be long enough to tell a long match from a
  // merely nearer one: at 48, text logs packed 4 % worse, and 256 packs pictures 0.2 % and
  // long repeats 1 % better than 128 (the nearest match of 128 bytes often ends soon after,
  // where an older one goes on), at about 5 % of the speed. Every walk, skipped positions
  // included, must compare this far (only the input's end shortens it): a node that matched a
  // shorter walk to its limit leaves the tree ordered only that far, and later walks that trust
  // the order then report matches longer than they are.
  constexpr size_t kNice = 256;
  // The parse runs on until every path meets in one position (no copy reaches past it), so
  // where it writes its path out costs nothing; only a stretch this long without such a
  // position is cut where it stands.
  constexpr size_t kSpan = size_t{1} << 18;
  constexpr uint32_t kInf = std::numeric_limits<uint32_t>::max();
  TreeFinder finder(in, kTreeDepth);
  HeldCopyWriter out(in, w);

  struct Node {
    uint32_t cost;
    uint32_t len;  // 0: arrived by a literal
    uint32_t dist;
    uint32_t run;  // literals since the last copy on the best path here
  };
  std::vector<Node> nodes(std::min(n, kSpan) + 1);
  std::vector<TreeFinder::Match> matches(kNice + 8);
  std::vector<std::pair<uint32_t, uint32_t>> steps;  // (position in segment, node index)

  size_t pos = 0;
  while (pos < n) {
    size_t segLen = std::min(n - pos, kSpan);
    nodes[0] = Node{0, 0, 0, static_cast<uint32_t>(out.pendingLiterals(pos))};
    size_t reached = 0;  // nodes past this one are not initialised yet
    size_t forcedLen = 0;
    size_t forcedDist = 0;
    for (size_t i = 0; i < segLen; ++i) {
      if (reached == i && i > 0) {  // every path goes through i
        segLen = i;
        break;
      }
      const size_t p = pos + i;
      const size_t count = finder.find(p, std::min(kNice, n - p), matches.data());
      if (count > 0 && matches[count - 1].len >= kNice) {
        forcedDist = matches[count - 1].dist;
        forcedLen =
            kNice + matchLength(base + p + kNice, base + p + kNice - forcedDist, n - p - kNice);
        segLen = i;
        break;
      }
      const size_t reach = std::min(segLen, i + (count > 0 ? matches[count - 1].len : 1));
      while (reached < reach) nodes[++reached].cost = kInf;
      const Node& here = nodes[i];
      const uint32_t litCost = here.cost + literalPrice(here.run);
      if (litCost < nodes[i + 1].cost) nodes[i + 1] = Node{litCost, 0, 0, here.run + 1};
      if (count == 0) continue;
      const size_t maxL = std::min<size_t>(matches[count - 1].len, segLen - i);
      // Each match serves the lengths from one past the match before it up to its own (the
      // nearest match of each length, as the tree reports them); within that range the cost of
      // its command changes only at the classes' limits, 10 and 67 bytes.
      size_t from = 3;
      for (size_t j = 0; j < count && from <= maxL; ++j) {
        const uint32_t dist = matches[j].dist;
        const size_t to = std::min<size_t>(matches[j].len, maxL);
        size_t l = std::max(from, minLengthAt(dist));
        auto relax = [&](size_t upTo, uint32_t commandBytes) __attribute__((always_inline)) {
          const uint32_t c = here.cost + commandBytes;
          for (; l <= upTo; ++l) {
            Node& node = nodes[i + l];
            if (c < node.cost) node = Node{c, static_cast<uint32_t>(l), dist, 0};
          }
        };
        if (dist <= 1024) relax(std::min<size_t>(to, 10), 2);
        if (dist <= 16384) relax(std::min<size_t>(to, 67), 3);
        relax(to, 4);
        from = to + 1;
      }
    }
    // Walk the best path back, then write it forwards.
    steps.clear();
    for (size_t k = segLen; k > 0;) {
      const Node& node = nodes[k];
      if (node.len == 0) {
        --k;
      } else {
        k -= node.len;
        steps.emplace_back(static_cast<uint32_t>(k), static_cast<uint32_t>(k + node.len));
      }
    }
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      const Node& node = nodes[it->second];
      out.copy(pos + it->first, node.len, node.dist);
    }
    pos += segLen;
    if (forcedLen > 0) {
      out.copy(pos, forcedLen, forcedDist);
      for (size_t p = pos + 1; p < pos + forcedLen; ++p) finder.skip(p, std::min(kNice, n - p));
      pos += forcedLen;
    }
  }
  out.finish(n);
}

// Output a piece of n bytes can take: a command always saves a byte over its bytes as
// literals, so beyond the input only the literal blocks' headers (one per 112 bytes, and one
// for each run's last block, paid for by the copy after it) and the stop command add.
size_t outputBound(size_t n) {
  return n + n / 64 + 16;
}

struct Piece {
  std::unique_ptr<uint8_t[]> bytes;  // left uninitialised: only what is written is touched
  size_t size = 0;
  size_t leftover = 0;  // literals at its end it left to the next piece (0-3)
};

void encodePiece(std::span<const uint8_t> in, Level level, bool endsStream, Piece& piece) {
  const size_t capacity = outputBound(in.size());
  piece.bytes.reset(new uint8_t[capacity]);
  Writer w(in, piece.bytes.get(), capacity, endsStream);
  switch (level) {
    case Level::Fast:
      // The two-table finder reads 8 bytes ahead; tiny inputs go through the chain finder.
      if (in.size() < 64)
        encodeLazy(in, w, 1, 32, 16);
      else
        encodeFast(in, w);
      break;
    case Level::Default:
      // Long matches get the look one byte ahead too: on repetitive records a long match
      // taken at once often hides a longer or nearer one a byte later.
      encodeLazy(in, w, 24, 64, std::numeric_limits<size_t>::max());
      break;
    case Level::Max:
      encodeOptimal(in, w);
      break;
  }
  piece.size = w.written();
  piece.leftover = w.leftover();
}

// Where a stream's leading literal run ends: the literal blocks it starts with, then the first
// command that carries the run's last 0-3 literals (a copy or the stop).
struct LeadingRun {
  size_t blockBytes = 0;  // literals in the leading blocks
  size_t commandAt = 0;   // offset of the first command after them; == size when there is none
  size_t commandSize = 0;
  size_t carried = 0;  // literals riding on that command
};

LeadingRun leadingRun(const uint8_t* s, size_t size) {
  LeadingRun r;
  size_t at = 0;
  while (at < size && s[at] >= 0xE0 && s[at] <= 0xFB) {
    const size_t n = 4 * (size_t(s[at] & 0x1F) + 1);
    r.blockBytes += n;
    at += 1 + n;
  }
  r.commandAt = at;
  if (at == size) return r;
  const uint8_t b = s[at];
  if (b < 0x80) {
    r.commandSize = 2;
    r.carried = b & 3;
  } else if (b < 0xC0) {
    r.commandSize = 3;
    r.carried = s[at + 1] >> 6;
  } else {  // 4-byte copy or stop: the count sits in the first byte
    r.commandSize = b < 0xE0 ? 4 : 1;
    r.carried = b & 3;
  }
  return r;
}

// Joins pieces encoded on their own into one stream. Each piece's literal run at its start
// is written anew together with what the pieces before it left unwritten (the literals are the
// input's own bytes, so the joined run is input[runStart, end of the leading run)); the rest of
// each piece is taken as it is. Sink::put(const uint8_t*, size_t) receives the bytes; the first
// pass only counts them, so the result is allocated once. The second frees each piece once
// it is written, so the pieces and the result are not held whole side by side.
template <class Sink>
void joinPieces(std::span<const uint8_t> in, size_t pieceSize, std::vector<Piece>& pieces,
                Sink& sink, bool releaseEach) {
  size_t runStart = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const size_t start = k * pieceSize;
    const size_t length = std::min(pieceSize, in.size() - start);
    const uint8_t* s = pieces[k].bytes.get();
    const LeadingRun lead = leadingRun(s, pieces[k].size);
    const auto release = [&] {
      if (releaseEach) pieces[k].bytes.reset();
    };
    if (lead.commandAt == pieces[k].size) {  // all literals: the run goes on
      release();
      continue;
    }
    const size_t runEnd = start + lead.blockBytes + lead.carried;
    size_t run = runEnd - runStart;
    while (run >= 4) {
      const size_t n = std::min(kLitBlockMax, run & ~size_t{3});
      const uint8_t header = static_cast<uint8_t>(0xE0 | (n / 4 - 1));
      sink.put(&header, 1);
      sink.put(in.data() + runStart, n);
      runStart += n;
      run -= n;
    }
    uint8_t command[4];
    std::memcpy(command, s + lead.commandAt, lead.commandSize);
    if (lead.commandSize == 3)
      command[1] = static_cast<uint8_t>((command[1] & 0x3F) | (run << 6));
    else
      command[0] = static_cast<uint8_t>((command[0] & ~3u) | run);
    sink.put(command, lead.commandSize);
    sink.put(in.data() + runStart, run);
    const size_t rest = lead.commandAt + lead.commandSize + lead.carried;
    sink.put(s + rest, pieces[k].size - rest);
    runStart = start + length - pieces[k].leftover;
    release();
  }
}

struct CountingSink {
  size_t size = 0;
  void put(const uint8_t*, size_t n) { size += n; }
};
struct VectorSink {
  std::vector<uint8_t>& out;
  void put(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
};

// The header: `10 FB` and a 3-byte size up to 0xFFFFFF, `90 FB` and 4 bytes above.
size_t writeHeader(uint64_t size, uint8_t (&out)[6]) {
  const bool wide = size > 0xFFFFFF;
  size_t n = 0;
  out[n++] = wide ? 0x90 : 0x10;
  out[n++] = 0xFB;
  if (wide) out[n++] = static_cast<uint8_t>(size >> 24);
  out[n++] = static_cast<uint8_t>(size >> 16);
  out[n++] = static_cast<uint8_t>(size >> 8);
  out[n++] = static_cast<uint8_t>(size);
  return n;
}

}  // namespace

unsigned machineThreads(unsigned cap) {
  const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
  return cap == 0 ? cores : std::min(cores, cap);
}

size_t pieceSizeFor(size_t inputSize) {
  return inputSize < kPieceSize * kPiecesToFillCores ? kSmallPieceSize : kPieceSize;
}

std::vector<uint8_t> compress(std::span<const uint8_t> data, Level level, unsigned threads) {
  return compressInPieces(data, level, threads, pieceSizeFor(data.size()));
}

std::vector<uint8_t> compressInPieces(std::span<const uint8_t> data, Level level, unsigned threads,
                                      size_t pieceSize) {
  if (data.size() > kMaxInputSize) throw std::length_error("input too large for a 10FB block");
  if (pieceSize == 0) throw std::invalid_argument("10FB pieces cannot be empty");
  const size_t count = data.empty() ? 1 : (data.size() + pieceSize - 1) / pieceSize;
  std::vector<Piece> pieces(count);
  auto encode = [&](size_t k) {
    const size_t start = k * pieceSize;
    const size_t length = std::min(pieceSize, data.size() - start);
    encodePiece(data.subspan(start, length), level, k + 1 == count, pieces[k]);
  };
  const size_t workers = std::min<size_t>(std::max(threads, 1u), count);
  if (workers <= 1) {
    for (size_t k = 0; k < count; ++k) encode(k);
  } else {
    // Each worker takes the next piece not yet taken; an exception (out of memory) is carried
    // back to this thread.
    std::atomic<size_t> next{0};
    std::vector<std::exception_ptr> failures(workers);
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (size_t t = 0; t < workers; ++t) {
      pool.emplace_back([&, t] {
        try {
          for (size_t k; (k = next.fetch_add(1)) < count;) encode(k);
        } catch (...) {
          failures[t] = std::current_exception();
          next.store(count);
        }
      });
    }
    for (std::thread& worker : pool) worker.join();
    for (const std::exception_ptr& failure : failures)
      if (failure) std::rethrow_exception(failure);
  }
  uint8_t head[6];
  const size_t headSize = writeHeader(data.size(), head);
  CountingSink counted;
  joinPieces(data, pieceSize, pieces, counted, false);
  std::vector<uint8_t> out;
  out.reserve(headSize + counted.size);
  VectorSink sink{out};
  sink.put(head, headSize);
  joinPieces(data, pieceSize, pieces, sink, true);
  return out;
}

}  // namespace tw::codec
