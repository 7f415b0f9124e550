#include "codec/codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/pieces.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tw::codec::Level;

// A second decoder, written for obviousness rather than speed: one byte at a time, every
// access checked. The fast decoder must agree with it on every stream.
// onCopy, when given, sees every copy: where in the output it starts and how far back it reads.
std::optional<Bytes> referenceDecode(const Bytes& in,
                                     const std::function<void(size_t, size_t)>& onCopy = {}) {
  size_t i = 0;
  auto byte = [&](uint8_t& b) {
    if (i >= in.size()) return false;
    b = in[i++];
    return true;
  };
  uint8_t flags = 0;
  uint8_t magic = 0;
  if (!byte(flags) || !byte(magic) || magic != 0xFB || (flags & 0x3E) != 0x10) return std::nullopt;
  const int width = (flags & 0x80) ? 4 : 3;
  const int fields = (flags & 0x01) ? 2 : 1;
  uint64_t size = 0;
  for (int f = 0; f < fields; ++f) {
    size = 0;
    for (int k = 0; k < width; ++k) {
      uint8_t b = 0;
      if (!byte(b)) return std::nullopt;
      size = size << 8 | b;
    }
  }
  Bytes out;
  auto literal = [&](size_t count) {
    for (size_t k = 0; k < count; ++k) {
      uint8_t b = 0;
      if (!byte(b) || out.size() >= size) return false;
      out.push_back(b);
    }
    return true;
  };
  auto copy = [&](size_t len, size_t dist) {
    if (dist > out.size()) return false;
    if (onCopy) onCopy(out.size(), dist);
    for (size_t k = 0; k < len; ++k) {
      if (out.size() >= size) return false;
      out.push_back(out[out.size() - dist]);
    }
    return true;
  };
  while (i < in.size()) {
    uint8_t b0 = 0, b1 = 0, b2 = 0, b3 = 0;
    byte(b0);
    if (b0 <= 0x7F) {
      if (!byte(b1)) return std::nullopt;
      const size_t lits = b0 & 3;
      const size_t len = ((b0 >> 2) & 7) + 3;
      const size_t dist = ((b0 >> 5) & 3) * 256 + b1 + 1;
      if (!literal(lits) || !copy(len, dist)) return std::nullopt;
    } else if (b0 <= 0xBF) {
      if (!byte(b1) || !byte(b2)) return std::nullopt;
      const size_t lits = b1 >> 6;
      const size_t len = (b0 & 0x3F) + 4;
      const size_t dist = (b1 & 0x3F) * 256 + b2 + 1;
      if (!literal(lits) || !copy(len, dist)) return std::nullopt;
    } else if (b0 <= 0xDF) {
      if (!byte(b1) || !byte(b2) || !byte(b3)) return std::nullopt;
      const size_t lits = b0 & 3;
      const size_t len = ((b0 >> 2) & 3) * 256 + b3 + 5;
      const size_t dist = ((b0 >> 4) & 1) * 65536 + b1 * 256 + b2 + 1;
      if (!literal(lits) || !copy(len, dist)) return std::nullopt;
    } else if (b0 <= 0xFB) {
      if (!literal(((b0 & 0x1F) + 1) * 4)) return std::nullopt;
    } else {
      if (!literal(b0 & 3)) return std::nullopt;
      break;
    }
  }
  if (out.size() != size) return std::nullopt;
  return out;
}

Bytes bytesOf(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

Bytes block10(size_t size, const Bytes& commands) {
  Bytes b{0x10, 0xFB, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
  b.insert(b.end(), commands.begin(), commands.end());
  return b;
}

// Decodes with both decoders and checks that they agree.
std::optional<Bytes> decodeBoth(const Bytes& block) {
  const auto fast = tw::codec::decompress(block);
  const auto ref = referenceDecode(block);
  EXPECT_EQ(fast.has_value(), ref.has_value());
  if (fast && ref) {
    EXPECT_TRUE(*fast == *ref);
  }
  return fast;
}

Bytes randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

struct Vector {
  std::string plain;
  Bytes commands;
};

const std::vector<Vector>& knownVectors() {
  static const std::vector<Vector> v = {
      {"abc", {0xff, 0x61, 0x62, 0x63}},
      {"abcdefg", {0xe0, 0x61, 0x62, 0x63, 0x64, 0xff, 0x65, 0x66, 0x67}},
      {std::string(10, 'a'), {0x19, 0x00, 0x61, 0xfc}},
      {std::string(20, 'a'), {0x8f, 0x40, 0x00, 0x61, 0xfc}},
      {std::string(100, 'a'), {0xc1, 0x00, 0x00, 0x5e, 0x61, 0xfc}},
      {"AAABBBCCCAAAAAABBBCCCDDDAAABBBABABAB",
       {0xe1, 0x41, 0x41, 0x41, 0x42, 0x42, 0x42, 0x43, 0x43, 0x01, 0x08, 0x43,
        0x18, 0x0b, 0x0f, 0x0b, 0x44, 0x44, 0x44, 0x09, 0x01, 0x41, 0xfc}},
      {"ThreeThreeThreeThree", {0xe0, 0x54, 0x68, 0x72, 0x65, 0x8b, 0x40, 0x04, 0x65, 0xfc}},
  };
  return v;
}

TEST(CodecDecode, KnownVectorsDecode) {
  for (const auto& v : knownVectors()) {
    SCOPED_TRACE(v.plain);
    const auto out = decodeBoth(block10(v.plain.size(), v.commands));
    ASSERT_TRUE(out);
    EXPECT_EQ(std::string(out->begin(), out->end()), v.plain);
  }
}

TEST(CodecEncode, SimpleVectorsAreEncodedTheNaturalWay) {
  // The runs and plain literals have one natural encoding; the encoder must find it at every level.
  for (Level level : {Level::Fast, Level::Default, Level::Max}) {
    for (size_t k : {0u, 1u, 2u, 4u}) {
      const auto& v = knownVectors()[k];
      SCOPED_TRACE(v.plain);
      EXPECT_EQ(tw::codec::compress(bytesOf(v.plain), level), block10(v.plain.size(), v.commands));
    }
  }
  for (size_t k : {5u, 6u}) {
    const auto& v = knownVectors()[k];
    EXPECT_EQ(tw::codec::compress(bytesOf(v.plain), Level::Max).size(), v.commands.size() + 5);
  }
}

TEST(CodecDecode, AllFourHeaderForms) {
  const Bytes cmds{0xff, 0x61, 0x62, 0x63};
  const std::vector<Bytes> headers = {
      {0x10, 0xFB, 0, 0, 3},    {0x11, 0xFB, 0, 0, 9, 0, 0, 3},
      {0x90, 0xFB, 0, 0, 0, 3}, {0x91, 0xFB, 0, 0, 0, 10, 0, 0, 0, 3},
      {0x50, 0xFB, 0, 0, 3},
  };
  for (const auto& h : headers) {
    Bytes b = h;
    b.insert(b.end(), cmds.begin(), cmds.end());
    EXPECT_TRUE(tw::codec::hasHeader(b));
    EXPECT_EQ(tw::codec::declaredSize(b), 3u);
    const auto out = decodeBoth(b);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, bytesOf("abc"));
  }
  for (const Bytes& bad : std::vector<Bytes>{{},
                                             {0x10},
                                             {0x10, 0xFB, 0, 0},
                                             {0x90, 0xFB, 0, 0, 0},
                                             {0x11, 0xFB, 0, 0, 0, 0, 0},
                                             {0x12, 0xFB, 0, 0, 0},
                                             {0x00, 0xFB, 0, 0, 0},
                                             {0x10, 0xFA, 0, 0, 0}}) {
    EXPECT_FALSE(tw::codec::hasHeader(bad));
    EXPECT_FALSE(tw::codec::declaredSize(bad));
    EXPECT_FALSE(tw::codec::decompress(bad));
  }
}

TEST(CodecDecode, StopAndEndOfInput) {
  // Bytes after the stop are ignored; without a stop the block ends with the input.
  EXPECT_EQ(decodeBoth(block10(3, {0xff, 'a', 'b', 'c', 0x12, 0x34})), bytesOf("abc"));
  EXPECT_EQ(decodeBoth(block10(4, {0xe0, 'a', 'b', 'c', 'd'})), bytesOf("abcd"));
  EXPECT_EQ(decodeBoth(block10(0, {0xfc})), Bytes{});
  EXPECT_EQ(decodeBoth(block10(0, {})), Bytes{});
}

TEST(CodecDecode, OverlappingCopiesRepeatThePattern) {
  // Every distance 1..40 with lengths that cross the wide-copy chunk sizes.
  for (size_t dist = 1; dist <= 40; ++dist) {
    for (size_t len : {5u, 15u, 16u, 17u, 33u, 200u, 1028u}) {
      Bytes plain(dist);
      for (size_t k = 0; k < dist; ++k) plain[k] = uint8_t('a' + k);
      Bytes cmds;
      size_t i = 0;
      while (dist - i >= 4) {
        const size_t nlit = std::min<size_t>((dist - i) & ~size_t{3}, 112);
        cmds.push_back(uint8_t(0xE0 | (nlit / 4 - 1)));
        cmds.insert(cmds.end(), plain.begin() + long(i), plain.begin() + long(i + nlit));
        i += nlit;
      }
      const size_t lits = dist - i;
      const size_t d = dist - 1;
      cmds.push_back(uint8_t(0xC0 | ((d >> 12) & 0x10) | (((len - 5) >> 6) & 0x0C) | lits));
      cmds.push_back(uint8_t(d >> 8));
      cmds.push_back(uint8_t(d));
      cmds.push_back(uint8_t(len - 5));
      cmds.insert(cmds.end(), plain.begin() + long(i), plain.end());
      cmds.push_back(0xFC);
      for (size_t k = 0; k < len; ++k) plain.push_back(plain[plain.size() - dist]);
      SCOPED_TRACE(::testing::Message() << "dist " << dist << " len " << len);
      EXPECT_EQ(decodeBoth(block10(plain.size(), cmds)), plain);
    }
  }
}

TEST(CodecDecode, DamagedBlocksAreErrors) {
  // A distance reaching before the start of the output.
  EXPECT_FALSE(decodeBoth(block10(4, {0x00, 0x01, 0x61, 0xfc})));
  EXPECT_FALSE(decodeBoth(block10(20, {0xc0, 0x00, 0x05, 0x00, 0xfc})));
  EXPECT_FALSE(decodeBoth(block10(20, {0xe0, 'a', 'b', 'c', 'd', 0x80, 0x00, 0x04, 0xfc})));
  // Size fields that lie in both directions.
  const auto& v = knownVectors()[5];
  for (long delta : {-10L, -1L, 1L, 1000L}) {
    EXPECT_FALSE(decodeBoth(block10(size_t(long(v.plain.size()) + delta), v.commands)));
  }
  // A huge declared size over a tiny block is refused before any allocation.
  EXPECT_FALSE(decodeBoth(Bytes{0x90, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xfc}));
  // Cut at every length.
  const Bytes full = tw::codec::compress(bytesOf(v.plain + v.plain + "xyz0123456789"), Level::Max);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(decodeBoth(Bytes(full.begin(), full.begin() + long(cut))));
  }
  // Random corruption never crashes, and both decoders agree on it.
  std::mt19937 rng(7);
  const Bytes text = tw::codec::compress(bytesOf(std::string(300, 'q') + "the quick brown fox" +
                                                 std::string(50, 'z') + "the quick brown fox"),
                                         Level::Default);
  for (int round = 0; round < 2000; ++round) {
    Bytes b = text;
    b[5 + rng() % (b.size() - 5)] = uint8_t(rng());
    decodeBoth(b);
  }
  // Streams of random commands behind a valid header: the decoder must stay inside its buffers.
  for (int round = 0; round < 500; ++round) {
    Bytes b = randomBytes(1 + rng() % 300, uint32_t(round));
    const Bytes h = block10(rng() % 2000, {});
    b.insert(b.begin(), h.begin(), h.end());
    decodeBoth(b);
  }
}

// Inputs the encoder has to get right; each level must round-trip them.
// GCC 12 at -O3 reports a "potential null pointer dereference" inside vector's reallocation of
// these pairs, which cannot happen; the warning is silenced for this function only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#endif
std::vector<std::pair<std::string, Bytes>> roundTripTable() {
  std::vector<std::pair<std::string, Bytes>> t;
  t.emplace_back("empty", Bytes{});
  const char* shortNames[] = {"1 byte",  "2 bytes", "3 bytes", "4 bytes",
                              "5 bytes", "6 bytes", "7 bytes"};
  for (size_t n = 1; n <= 7; ++n) t.emplace_back(shortNames[n - 1], randomBytes(n, uint32_t(n)));
  t.emplace_back("long run", Bytes(300000, 0x41));
  const std::pair<size_t, const char*> backs[] = {
      {131071, "match 131071 back"}, {131072, "match 131072 back"}, {131073, "match 131073 back"}};
  for (const auto& [back, backName] : backs) {
    // A block of noise repeated exactly `back` bytes later, with other noise in between.
    Bytes b = randomBytes(back + 2000, uint32_t(back));
    for (size_t k = 0; k < 2000; ++k) b[back + k] = b[k];
    t.emplace_back(backName, b);
  }
  t.emplace_back("incompressible", randomBytes(200000, 99));
  Bytes text;
  std::mt19937 rng(3);
  const char* words[] = {"stadium ", "grass ", "the ", "goal ", "FIFA ", "archive ", "\n", "0123 "};
  while (text.size() < 150000) {
    const std::string w = words[rng() % 8];
    text.insert(text.end(), w.begin(), w.end());
  }
  t.emplace_back("text", text);
  Bytes mixed;
  for (int k = 0; k < 2000; ++k) {
    const size_t len = 1 + rng() % 40;
    if (rng() % 2 && mixed.size() > 20000) {
      const size_t from = mixed.size() - 1 - rng() % 20000;
      for (size_t j = 0; j < len; ++j) mixed.push_back(mixed[from + j]);
    } else {
      for (size_t j = 0; j < len; ++j) mixed.push_back(uint8_t(rng()));
    }
  }
  t.emplace_back("mixed short matches", mixed);
  // Phrases of 11-13 bytes repeated within 1,024 bytes, each followed by a repeat of what came
  // after an earlier copy: the default parser cuts such copies to 10 bytes and looks ahead of
  // positions it has already indexed, where a stale chain entry would yield a distance of 0.
  Bytes phrases;
  std::vector<Bytes> vocabulary;
  for (int k = 0; k < 40; ++k)
    vocabulary.push_back(randomBytes(11 + rng() % 3, uint32_t(1000 + k)));
  while (phrases.size() < 120000) {
    const Bytes& v = vocabulary[rng() % vocabulary.size()];
    phrases.insert(phrases.end(), v.begin(), v.end());
    if (rng() % 3 == 0) phrases.push_back(uint8_t(rng()));
    if (rng() % 4 == 0 && phrases.size() > 300) {
      const size_t from = phrases.size() - 1 - rng() % 300;
      for (size_t j = 0; j < 4 + rng() % 20; ++j) phrases.push_back(phrases[from + j]);
    }
  }
  t.emplace_back("near phrases of 11-13 bytes", phrases);
  // A picture-like stream: 3-byte pixels with small noise, the near 3-byte copies the fast
  // parser finds through its 3-byte table.
  Bytes pixels;
  for (size_t k = 0; k < 90000; ++k) {
    pixels.push_back(uint8_t(60 + rng() % 3));
    pixels.push_back(uint8_t(150 + rng() % 2));
    pixels.push_back(uint8_t(50 + (k / 640) % 4));
  }
  t.emplace_back("noisy pixels", pixels);
  // Long repeats with a change every 200-3,000 bytes: matches well past the 128 bytes the
  // optimal parser's tree compares, ending at every remainder of the 1,028-byte command.
  Bytes log = randomBytes(4000, 77);
  while (log.size() < 200000) {
    const size_t from = log.size() - 4000 + rng() % 1000;
    const size_t len = 200 + rng() % 2800;
    for (size_t j = 0; j < len; ++j) log.push_back(log[from + j]);
    log.push_back(uint8_t(rng()));
  }
  t.emplace_back("long repeats", log);
  // Fixed-size records of a player database: ids counting up, names from a short list padded
  // with zeros, small numbers from a few values, zero padding; every record repeats most of
  // some record before it, often from far back.
  Bytes records;
  for (uint32_t id = 5000; records.size() < 160000; ++id) {
    Bytes r(64, 0);
    for (int k = 0; k < 4; ++k) r[k] = uint8_t(id >> (8 * k));
    const std::string name = std::string(words[rng() % 8]) + words[rng() % 8];
    std::copy(name.begin(), name.end(), r.begin() + 8);
    r[32] = uint8_t(rng() % 110);
    r[33] = 0x07;
    r[34] = uint8_t(5 * (rng() % 8));
    r[38] = uint8_t(rng() % 12);
    records.insert(records.end(), r.begin(), r.end());
  }
  t.emplace_back("player records", records);
  return t;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST(CodecRoundTrip, EveryLevelOnTheTable) {
  for (const auto& [name, plain] : roundTripTable()) {
    for (Level level : {Level::Fast, Level::Default, Level::Max}) {
      SCOPED_TRACE(::testing::Message() << name << " level " << int(level));
      const Bytes block = tw::codec::compress(plain, level);
      ASSERT_GE(block.size(), 6u);
      EXPECT_EQ(block[0], 0x10);
      EXPECT_EQ(block[1], 0xFB);
      EXPECT_EQ(tw::codec::declaredSize(block), plain.size());
      EXPECT_EQ(decodeBoth(block), plain);
      // A stop command always ends the block: a byte appended after it must be ignored.
      Bytes trailed = block;
      trailed.push_back(0x00);
      EXPECT_EQ(decodeBoth(trailed), plain);
      // Incompressible data grows by the block headers only.
      EXPECT_LE(block.size(), plain.size() + plain.size() / 112 + 8);
    }
  }
}

TEST(CodecRoundTrip, HigherLevelsPackRepetitiveInputsNoWorse) {
  // Each level spends more time to find more: on inputs full of repeats that must show.
  for (const auto& [name, plain] : roundTripTable()) {
    if (name != "text" && name != "near phrases of 11-13 bytes" && name != "long repeats" &&
        name != "player records")
      continue;
    SCOPED_TRACE(name);
    const size_t fast = tw::codec::compress(plain, Level::Fast).size();
    const size_t normal = tw::codec::compress(plain, Level::Default).size();
    const size_t max = tw::codec::compress(plain, Level::Max).size();
    EXPECT_LE(normal, fast);
    EXPECT_LE(max, normal);
  }
}

TEST(CodecEncode, ACopyStartsWhereItsMatchBegins) {
  // Noise with a 6-byte phrase A near the start and, 600 bytes before position p, a 15-byte
  // phrase B. At p stands A and then the end of B, so a parser looking forward finds A
  // (17,880 back: a 4-byte command) and then B from its fourth byte (3-byte command). When B's
  // first three bytes are A's last three, B's copy can start 3 bytes earlier and A's cut to 3
  // bytes goes out as literals: one byte less. A short near repeat every 64 bytes keeps the
  // parsers from stepping faster through the noise.
  const size_t p = 18000;
  const size_t a = 120;
  const size_t b = p - 600;
  auto build = [&](bool overlap) {
    Bytes d = randomBytes(20000, 21);
    for (size_t r = 40; r + 8 < d.size(); r += 64) {
      for (size_t k = 0; k < 8; ++k) d[r + k] = d[r - 32 + k];
    }
    if (overlap) {
      for (size_t k = 0; k < 3; ++k) d[b + k] = d[a + 3 + k];
    }
    for (size_t k = 0; k < 6; ++k) d[p + k] = d[a + k];
    for (size_t k = 3; k < 15; ++k) d[p + k + 3] = d[b + k];
    return d;
  };
  const Bytes apart = build(false);
  const Bytes overlapping = build(true);
  for (Level level : {Level::Fast, Level::Default, Level::Max}) {
    SCOPED_TRACE(int(level));
    const Bytes packedApart = tw::codec::compress(apart, level);
    const Bytes packedOverlapping = tw::codec::compress(overlapping, level);
    EXPECT_EQ(decodeBoth(packedOverlapping), overlapping);
    EXPECT_EQ(packedOverlapping.size() + 1, packedApart.size());
  }
}

TEST(CodecEncode, LongMatchesAreWeighedAgainstTheNextByte) {
  // At p a 20-byte match starts (a 3-byte command from near), at p + 1 one of 300 bytes. The
  // parsers that look one byte ahead must find the long one although the first is already long.
  // A short near repeat every 64 bytes keeps them from stepping faster through the noise.
  Bytes d = randomBytes(40000, 31);
  for (size_t r = 40; r + 8 < d.size(); r += 64) {
    for (size_t k = 0; k < 8; ++k) d[r + k] = d[r - 32 + k];
  }
  const size_t p = 30000;
  const size_t shortFrom = p - 500;
  const size_t longFrom = 9000;
  for (size_t k = 0; k < 300; ++k) d[p + 1 + k] = d[longFrom + k];
  for (size_t k = 0; k < 20; ++k) d[shortFrom + k] = d[p + k];
  for (Level level : {Level::Default, Level::Max}) {
    SCOPED_TRACE(int(level));
    const Bytes block = tw::codec::compress(d, level);
    EXPECT_EQ(decodeBoth(block), d);
    bool longCopy = false;
    referenceDecode(block, [&](size_t, size_t dist) { longCopy |= dist == p + 1 - longFrom; });
    EXPECT_TRUE(longCopy);
  }
}

TEST(CodecEncode, DefaultPacksPlayerRecordsCloseToMax) {
  // In fixed-size records most 4-byte keys recur in a large share of the records (a field's
  // few values, zero padding), so a chain of the newest candidates of such a key rarely
  // reaches the record that goes on matching.
  for (const auto& [name, plain] : roundTripTable()) {
    if (name != "player records") continue;
    const double normal = double(tw::codec::compress(plain, Level::Default).size());
    const double max = double(tw::codec::compress(plain, Level::Max).size());
    // 12 % above max while the chains were keyed on 4 bytes; 9 % with 5.
    EXPECT_LT(normal, max * 1.10);
  }
}

TEST(CodecEncode, AFinishedCopyRunsOnAtAnotherDistance) {
  // Records of an id counting up, noise and padding. The padding matches the record
  // before (64 back) up to the next record's first byte, the id's low byte; padding and that
  // byte recur together 256 records back (16,384: still a 3-byte command), far past what the
  // chains of zeros reach. Taking the padding from there codes the byte with it.
  std::mt19937 rng(51);
  Bytes d;
  for (uint32_t id = 0; id < 320; ++id) {
    Bytes r(64, 0);
    r[0] = uint8_t(id);
    r[1] = uint8_t(id >> 8);
    for (size_t k = 2; k < 31; ++k) r[k] = uint8_t(rng());
    r[31] = 0xFF;  // the padding's start: no copy of the padding reaches into the noise
    d.insert(d.end(), r.begin(), r.end());
  }
  for (Level level : {Level::Default, Level::Max}) {
    SCOPED_TRACE(int(level));
    const Bytes block = tw::codec::compress(d, level);
    EXPECT_EQ(decodeBoth(block), d);
    size_t far = 0;
    referenceDecode(block, [&](size_t, size_t dist) { far += dist == 16384; });
    // Of the 63 records after the first 257, none before; where the padding's copy happens to
    // reach one byte into the noise the two ways cost the same, and the first stays.
    EXPECT_GE(far, 20u);
  }
}

TEST(CodecRoundTrip, OnlyMaxReachesTheWholeWindow) {
  // The only repeat is exactly 131,072 back: fast and default stay within 131,071 as the
  // publisher's encoder does; max uses the whole window every decoder reads, and no further.
  for (size_t back : {size_t{131072}, size_t{131073}}) {
    Bytes b = randomBytes(back + 500, 11);
    for (size_t k = 0; k < 500; ++k) b[back + k] = b[k];
    for (Level level : {Level::Fast, Level::Default, Level::Max}) {
      SCOPED_TRACE(::testing::Message() << back << " level " << int(level));
      const Bytes block = tw::codec::compress(b, level);
      // Coded as literals the input grows by a block header per 112 bytes; the copy saves ~500.
      const bool copied = block.size() + 400 < b.size() + b.size() / 112;
      EXPECT_EQ(copied, level == Level::Max && back == 131072);
      EXPECT_EQ(decodeBoth(block), b);
    }
  }
  // 131,071 back is used (long enough to pay for the literal block headers before it).
  Bytes c = randomBytes(131071 + 3000, 12);
  for (size_t k = 0; k < 3000; ++k) c[131071 + k] = c[k];
  for (Level level : {Level::Fast, Level::Default, Level::Max}) {
    EXPECT_LT(tw::codec::compress(c, level).size(), c.size());
  }
}

TEST(CodecRoundTrip, InputAbove16MiBGetsTheFourByteHeader) {
  Bytes big(16 * 1024 * 1024 + 3);
  std::mt19937 rng(5);
  for (size_t k = 0; k < big.size(); k += 4096) big[k] = uint8_t(rng());
  const Bytes block = tw::codec::compress(big, Level::Fast);
  ASSERT_GE(block.size(), 6u);
  EXPECT_EQ(block[0], 0x90);
  EXPECT_EQ(block[1], 0xFB);
  EXPECT_EQ(tw::codec::declaredSize(block), big.size());
  EXPECT_EQ(decodeBoth(block), big);
  // Exactly 0xFFFFFF still fits the 3-byte field.
  big.resize(0xFFFFFF);
  const Bytes edge = tw::codec::compress(big, Level::Default);
  EXPECT_EQ(edge[0], 0x10);
  EXPECT_EQ(tw::codec::decompress(edge), big);
}

// Inputs larger than one piece, cut where the pieces meet. Each size in both a compressible
// and an incompressible form (a literal run then crosses the joins with 1-3 bytes left over).
TEST(CodecPieces, LargeInputsJoinIntoOneValidStream) {
  constexpr size_t kPiece = tw::codec::kPieceSize;
  Bytes text;
  {
    std::mt19937 rng(7);
    const char* words[] = {"stadium ", "pitch ", "stand ", "roof ", "floodlight ", "seat "};
    while (text.size() < 3 * kPiece + 17) {
      const char* w = words[rng() % 6];
      text.insert(text.end(), w, w + std::strlen(w));
      if (rng() % 7 == 0) text.push_back(uint8_t('0' + rng() % 10));
    }
  }
  const Bytes noise = randomBytes(3 * kPiece + 17, 9);
  for (size_t size : {size_t{0}, size_t{1}, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 17}) {
    for (const Bytes* source : {static_cast<const Bytes*>(&text), &noise}) {
      const Bytes plain(source->begin(), source->begin() + ptrdiff_t(size));
      for (Level level : {Level::Fast, Level::Default, Level::Max}) {
        SCOPED_TRACE(::testing::Message()
                     << size << (source == &text ? " text" : " noise") << " level " << int(level));
        const Bytes block = tw::codec::compress(plain, level, 4);
        // A copy never reads from before the piece it is in.
        const size_t piece = tw::codec::pieceSizeFor(plain.size());
        bool crosses = false;
        const auto ref = referenceDecode(
            block, [&](size_t at, size_t dist) { crosses |= at - dist < at / piece * piece; });
        EXPECT_FALSE(crosses);
        ASSERT_TRUE(ref.has_value());
        EXPECT_TRUE(*ref == plain);
        EXPECT_EQ(tw::codec::decompress(block), plain);
        if (size > 0x10000) {
          EXPECT_TRUE(tw::codec::compress(plain, level, 1) == block);  // whatever the threads
        }
        if (source == &noise) {
          EXPECT_LE(block.size(), plain.size() + plain.size() / 112 + 8);
        }
      }
    }
  }
}

// Inputs too small to fill the cores in 4 MiB pieces are cut in pieces of 2 MiB; the size
// alone decides, so a block is the same on any machine.
TEST(CodecPieces, PieceSizeFollowsTheInputSize) {
  using tw::codec::kPieceSize;
  using tw::codec::kSmallPieceSize;
  const size_t fill = kPieceSize * tw::codec::kPiecesToFillCores;
  for (auto [size, piece] : {std::pair{size_t{0}, kSmallPieceSize},
                             {kPieceSize, kSmallPieceSize},
                             {fill - 1, kSmallPieceSize},
                             {fill, kPieceSize},
                             {size_t{1} << 30, kPieceSize}}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(tw::codec::pieceSizeFor(size), piece);
  }
}

TEST(CodecPieces, TinyPiecesJoinAtEveryOffset) {
  // Pieces shorter than a literal block, and all-literal pieces between ones with copies:
  // the literals each piece leaves over must reach the next command in order.
  Bytes mixed = bytesOf("abcabcabcabcabcabc");
  const Bytes noise = randomBytes(300, 4);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  for (int k = 0; k < 20; ++k) mixed.insert(mixed.end(), noise.begin(), noise.begin() + 37);
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64},
                       size_t{113}, size_t{1000}}) {
    for (Level level : {Level::Fast, Level::Default, Level::Max}) {
      SCOPED_TRACE(::testing::Message() << "piece " << piece << " level " << int(level));
      const Bytes block = tw::codec::compressInPieces(mixed, level, 3, piece);
      bool crosses = false;
      const auto ref = referenceDecode(
          block, [&](size_t at, size_t dist) { crosses |= at - dist < at / piece * piece; });
      EXPECT_FALSE(crosses);
      EXPECT_TRUE(ref && *ref == mixed);
      EXPECT_EQ(tw::codec::decompress(block), mixed);
    }
  }
}

}  // namespace
