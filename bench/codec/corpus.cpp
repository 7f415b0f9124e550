/*
 * Builds the benchmark corpus in memory: five synthetic files that stand for different kinds of
 * data, made on the first call of corpus() and kept until exit. Each file builder starts its own
 * generator from a fixed seed, so the files do not depend on one another. The part writers append
 * to the caller's buffer and draw from the caller's generator, so adding, removing or reordering a
 * single draw changes everything after it in that file. Writers that emit whole lines, functions
 * or records may pass the requested length, and the builders then cut the file to its exact size.
 */
#include "corpus.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tw::bench {
namespace {

// Small, fast and deterministic everywhere (xorshift64*).
class Rng {
 public:
  // The + 1 keeps seed 0 from giving state 0, which the shifts and xors could never leave.
  explicit Rng(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint64_t next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    // The multiplication scrambles only the returned value; the stored state stays unmultiplied.
    return s_ * 0x2545F4914F6CDD1Dull;
  }
  // Uses the upper half of the draw and gives 0 to n - 1; n must not be zero.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>((next() >> 32) % n); }
  // Roughly Zipf-distributed index in [0, n).
  uint32_t zipf(uint32_t n) {
    // The shift leaves 53 bits and the divisor is 2^53, so u is at least 0 and below 1.
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    // n to the power u runs from 1 up to n, so taking 1 off cannot wrap, and min guards against
    // pow rounding up. With n = 200 and u = 0.5 the power is 14.1 and the index 13, so half of all
    // draws fall on the first 14 entries. n must be at least 1.
    return std::min(n - 1, static_cast<uint32_t>(std::pow(static_cast<double>(n), u)) - 1);
  }

 private:
  uint64_t s_;
};

using Bytes = std::vector<uint8_t>;

void append(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}
// Low byte first: 0x00400000 with n = 4 becomes 00 00 40 00. n may be at most 4, since v has 32
// bits.
void appendLe(Bytes& b, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<std::string> makeWords(Rng& rng, size_t count) {
  // The 30 entries must match the below(30) that picks from them. All are lower-case ASCII and
  // none is empty, which text() relies on when it makes a capital of a word's first letter.
  static const char* syll[] = {"ta", "re", "in", "on", "st", "ad", "ium", "er", "an", "th",
                               "ch", "ga", "me", "pl", "ay", "fo", "ot",  "ba", "ll", "sc",
                               "or", "te", "am", "le", "ag", "ue", "cu",  "p",  "ki", "ck"};
  std::vector<std::string> words;
  for (size_t i = 0; i < count; ++i) {
    std::string w;
    const uint32_t n = 1 + rng.below(4);
    for (uint32_t k = 0; k < n; ++k) w += syll[rng.below(30)];
    words.push_back(w);
  }
  return words;
}

// Adds whole lines until at least the given number of bytes is there, so it can run over by part
// of a line. words needs 2000 entries or more, because the markup branch draws from the first
// 2000.
void text(Bytes& out, Rng& rng, const std::vector<std::string>& words, size_t bytes) {
  const size_t end = out.size() + bytes;
  while (out.size() < end) {
    const uint32_t kind = rng.below(10);
    if (kind < 6) {  // prose
      const uint32_t n = 5 + rng.below(15);
      for (uint32_t k = 0; k < n; ++k) {
        // Low indexes come up far more often, so the front of the list plays the part of the
        // common words.
        std::string w = words[rng.zipf(static_cast<uint32_t>(words.size()))];
        if (k == 0) w[0] = static_cast<char>(w[0] - 32);
        append(out, w);
        append(out, k + 1 == n ? ".\r\n" : " ");
      }
    } else if (kind < 9) {  // configuration / script lines
      // One kind in three uses numbers below 100, which repeat often; the other two go up to
      // 99999.
      append(out, words[rng.zipf(200)] + "_" + words[rng.zipf(200)] + " = " +
                      std::to_string(rng.below(kind == 7 ? 100 : 100000)) + ";\r\n");
    } else {  // markup
      const std::string tag = words[rng.zipf(50)];
      append(out, "<" + tag + " id=\"" + std::to_string(rng.below(5000)) + "\">" +
                      words[rng.zipf(2000)] + "</" + tag + ">\r\n");
    }
  }
}

// Machine-code-like bytes: functions assembled from a vocabulary of instruction sequences (the
// way compiled code repeats its prologues, calls and loads), with some immediates and call
// targets varying, and padding between functions.
void code(Bytes& out, Rng& rng, size_t bytes, uint32_t imageBase) {
  // The order matters: zipf favours the front, so moving an entry changes how often it appears.
  // The last byte of each entry also decides which operand instruction() adds.
  static const std::vector<Bytes> ops = {{0x55},
                                         {0x8B, 0xEC},
                                         {0x83, 0xEC},
                                         {0x5D},
                                         {0xC3},
                                         {0x8B, 0x45},
                                         {0x89, 0x45},
                                         {0x8B, 0x4D},
                                         {0x50},
                                         {0x51},
                                         {0x52},
                                         {0x53},
                                         {0x56},
                                         {0x57},
                                         {0x5E},
                                         {0x5F},
                                         {0x33, 0xC0},
                                         {0x85, 0xC0},
                                         {0x74},
                                         {0x75},
                                         {0xEB},
                                         {0x8D, 0x45},
                                         {0x6A},
                                         {0x83, 0xC4},
                                         {0xFF, 0x15},
                                         {0xE8},
                                         {0x8B, 0x0D},
                                         {0xA1},
                                         {0x3B, 0xC1},
                                         {0x0F, 0x84},
                                         {0x8B, 0x44, 0x24},
                                         {0x89, 0x44, 0x24},
                                         {0xC7, 0x45},
                                         {0x8B, 0xF0},
                                         {0x8B, 0xCE},
                                         {0x48, 0x8B, 0x05},
                                         {0x48, 0x89, 0x5C, 0x24}};
  // A fixed pool of addresses within 4 MB of imageBase. Drawing from it by zipf makes a few
  // targets come back often, as popular functions do.
  std::vector<uint32_t> funcs;
  for (int i = 0; i < 3000; ++i) funcs.push_back(imageBase + rng.below(0x400000));
  auto instruction = [&](Bytes& b) {
    const Bytes& op = ops[rng.zipf(static_cast<uint32_t>(ops.size()))];
    b.insert(b.end(), op.begin(), op.end());
    const uint8_t last = op.back();
    // These endings take a four-byte address from the pool. The branches below give a one-byte
    // offset, a short jump distance under 64 or a four-byte distance under 2000, and the remaining
    // opcodes stand alone.
    if (last == 0xE8 || last == 0x15 || last == 0x0D || last == 0xA1 || last == 0x05) {
      appendLe(b, funcs[rng.zipf(3000)], 4);
    } else if (last == 0x45 || last == 0x4D || last == 0x24 || last == 0xEC || last == 0xC4 ||
               last == 0x6A) {
      // Gives 04, 08, 0C or 10, and in one case of three F0, F4, F8 or FC, which read as small
      // negative offsets.
      b.push_back(static_cast<uint8_t>(rng.below(4) * 4 + (rng.below(3) == 0 ? 0xF0 : 0x04)));
    } else if (last == 0x74 || last == 0x75 || last == 0xEB) {
      b.push_back(static_cast<uint8_t>(rng.below(64)));
    } else if (last == 0x84) {
      appendLe(b, rng.below(2000), 4);
    }
  };
  // Operands are fixed when a phrase is made, so each reuse repeats it byte for byte and gives the
  // codec long matches. Phrases and targets are made anew in each call, so two code parts of one
  // file do not share them.
  std::vector<Bytes> phrases(4000);
  for (auto& ph : phrases) {
    const uint32_t n = 2 + rng.below(8);
    for (uint32_t k = 0; k < n; ++k) instruction(ph);
  }
  const size_t end = out.size() + bytes;
  while (out.size() < end) {
    // The body aims at 20 to 419 bytes and may pass that by part of its last phrase.
    const uint32_t fn = 20 + rng.below(400);
    const size_t fnEnd = out.size() + fn;
    append(out, std::string("\x55\x8B\xEC", 3));
    while (out.size() < fnEnd) {
      // One step in four is a fresh instruction with new operands, which breaks up the runs of
      // repeated phrases.
      if (rng.below(4) == 0) {
        instruction(out);
      } else {
        const Bytes& ph = phrases[rng.zipf(4000)];
        out.insert(out.end(), ph.begin(), ph.end());
      }
    }
    // The padding that follows aligns to 16 bytes from the start of out, not of this part. If the
    // return ends at 437, eleven bytes bring it to 448.
    append(out, std::string("\x5D\xC3", 2));
    while (out.size() % 16) out.push_back(0xCC);
  }
}

void symbols(Bytes& out, Rng& rng, const std::vector<std::string>& words, size_t bytes) {
  const size_t end = out.size() + bytes;
  while (out.size() < end) {
    // One name in three gets the prefix.
    std::string s = rng.below(3) == 0 ? "_ZN" : "";
    const uint32_t parts = 1 + rng.below(4);
    for (uint32_t k = 0; k < parts; ++k) {
      const std::string& w = words[rng.zipf(1500)];
      // Half the parts are written with their length in front, such as 7stadium, and half with an
      // underscore behind, such as stadium_.
      s += rng.below(2) ? std::to_string(w.size()) + w : w + "_";
    }
    append(out, s);
    out.push_back(0);
  }
}

void tables(Bytes& out, Rng& rng, size_t bytes) {
  const size_t end = out.size() + bytes;
  uint32_t v = 0x1000;
  while (out.size() < end) {
    // Rises by 4 to 256, mostly by small steps, so neighbouring values share their upper bytes.
    v += 4 * (1 + rng.zipf(64));
    appendLe(out, v, 4);
    // One value in three is zero. The others lie between 0x3000 and 0x30FF, as zipf(256) fits in
    // the low byte.
    appendLe(out, rng.below(3) == 0 ? 0 : 0x3000 | rng.zipf(256), 4);
  }
}

void noise(Bytes& out, Rng& rng, size_t bytes) {
  // Takes the top byte of a full draw and writes exactly the bytes asked for.
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(rng.next() >> 56));
}

// Mixed text, small already-compressed icons and executables.
Bytes mixedFile(size_t size) {
  Rng rng(1);
  const auto words = makeWords(rng, 6000);
  Bytes out;
  while (out.size() < size) {
    // The shares count parts, not bytes: five in ten are text, one noise, three code and one
    // symbols. Noise ignores part and draws its own, smaller length.
    const uint32_t kind = rng.below(10);
    const size_t part = 4096 + rng.below(200000);
    if (kind < 5)
      text(out, rng, words, part);
    else if (kind < 6)
      noise(out, rng, 1000 + rng.below(20000));  // icons
    else if (kind < 9)
      code(out, rng, part, 0x400000);
    else
      symbols(out, rng, words, part / 2);
  }
  // The loop ends only at size or beyond, so this cuts the last part and never pads.
  out.resize(size);
  return out;
}

// A 1920x1080 32-bit bitmap: sky, stands full of spectators, striped grass with noise.
Bytes textureFile() {
  constexpr uint32_t w = 1920, h = 1080;
  Rng rng(2);
  Bytes out;
  append(out, "BM");
  // 54 is the 14-byte file header plus the 40-byte information header, so the file is 8,294,454
  // bytes long.
  appendLe(out, 54 + w * h * 4, 4);
  appendLe(out, 0, 4);
  appendLe(out, 54, 4);
  appendLe(out, 40, 4);
  appendLe(out, w, 4);
  appendLe(out, h, 4);
  // Two 16-bit fields in one write: 1 plane in the low half and 32 bits per pixel in the high
  // half, stored as 01 00 20 00.
  appendLe(out, 1 | 32 << 16, 4);
  appendLe(out, 0, 4);
  appendLe(out, w * h * 4, 4);
  appendLe(out, 2835, 4);
  appendLe(out, 2835, 4);
  appendLe(out, 0, 4);
  appendLe(out, 0, 4);
  // Four-byte pixels keep each row a multiple of four bytes, as the format requires, so no row
  // padding is written.
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t r, g, b;
      if (y >= 760) {  // sky (bitmaps go bottom-up)
        // Over the 320 sky rows red goes from 90 to 129 and green from 140 to 193. The sky draws
        // no random numbers, so each row is one repeated pixel.
        r = static_cast<uint8_t>(90 + (y - 760) / 8);
        g = static_cast<uint8_t>(140 + (y - 760) / 6);
        b = 230;
      } else if (y >= 560) {  // stands: seat rows repeating, some spectators
        const bool person = rng.below(12) == 0;
        // Blocks 6 pixels wide and 10 rows high step through three seat colours, so a row repeats
        // every 18 pixels except where a spectator breaks it.
        const uint32_t seat = (x / 6 + y / 10) % 3;
        r = person ? static_cast<uint8_t>(rng.below(256))
                   : static_cast<uint8_t>(seat == 0 ? 200 : 40);
        g = person ? static_cast<uint8_t>(rng.below(256)) : static_cast<uint8_t>(30 + seat * 10);
        b = person ? static_cast<uint8_t>(rng.below(256)) : static_cast<uint8_t>(40);
      } else {  // grass in mowing stripes, with a little noise
        const bool light = (x / 120) % 2 == 0;
        r = static_cast<uint8_t>((light ? 60 : 48) + rng.below(3));
        g = static_cast<uint8_t>((light ? 150 : 128) + rng.below(3));
        b = static_cast<uint8_t>((light ? 50 : 40) + rng.below(3));
        // Overwrites the colour after the noise was drawn, so the lines do not shift the random
        // sequence of the pixels that follow.
        if (x % 480 == 0 || y == 280) r = g = b = 240;  // pitch lines
      }
      // The format stores blue first, then green and red; the fourth byte is a constant 255.
      out.push_back(b);
      out.push_back(g);
      out.push_back(r);
      out.push_back(255);
    }
  }
  return out;
}

// Fixed-size database records: ids counting up, names from a list, small numbers.
Bytes recordsFile(size_t size) {
  Rng rng(3);
  const auto words = makeWords(rng, 800);
  Bytes out;
  uint32_t id = 1000;
  while (out.size() < size) {
    Bytes rec;
    appendLe(rec, id++, 4);
    // Two records in three hold zero here.
    appendLe(rec, rng.below(3) == 0 ? rng.below(100000) : 0, 4);
    std::string name = words[rng.zipf(800)] + " " + words[rng.zipf(800)];
    // Two words of up to 12 letters and a space can reach 25 characters, so this cuts as well as
    // pads with NULs to keep the field at 24.
    name.resize(24, '\0');
    append(rec, name);
    appendLe(rec, 1900 + rng.below(110), 2);
    appendLe(rec, rng.below(8) * 5000, 4);
    appendLe(rec, rng.zipf(300), 2);
    // The fields above take 40 bytes, and zeros fill the record up to 64. At 4,000,000 bytes the
    // file holds exactly 62,500 records.
    rec.resize(64, 0);
    out.insert(out.end(), rec.begin(), rec.end());
  }
  out.resize(size);
  return out;
}

Bytes randomFile(size_t size) {
  Rng rng(4);
  Bytes out;
  noise(out, rng, size);
  return out;
}

// Shared-library-like: code, symbol tables, relocations, zero padding and embedded resources.
Bytes libraryFile(size_t size) {
  Rng rng(5);
  const auto words = makeWords(rng, 5000);
  Bytes out;
  while (out.size() < size) {
    // Of twenty parts on average twelve are code, three symbols and two tables, with one each of
    // zeros, noise and text. Code parts use one of eight image bases, so their addresses differ in
    // the top byte.
    const uint32_t kind = rng.below(20);
    if (kind < 12)
      code(out, rng, 100000 + rng.below(400000), 0x10000000 + rng.below(8) * 0x1000000);
    else if (kind < 15)
      symbols(out, rng, words, 30000 + rng.below(100000));
    else if (kind < 17)
      tables(out, rng, 10000 + rng.below(50000));
    else if (kind < 18)
      out.resize(out.size() + 4096 * (1 + rng.below(8)), 0);
    else if (kind < 19)
      noise(out, rng, 2000 + rng.below(60000));
    else
      text(out, rng, words, 10000 + rng.below(40000));
  }
  out.resize(size);
  return out;
}

}  // namespace

const std::vector<CorpusFile>& corpus() {
  // The position in this list is the file argument of codec_bench.cpp, where kAll must equal the
  // number of files, so new files change both. Together they take about 43 MB.
  static const std::vector<CorpusFile> files = {
      {"mixed", mixedFile(12'000'000)},     {"texture", textureFile()},
      {"records", recordsFile(4'000'000)},  {"random", randomFile(1 << 20)},
      {"library", libraryFile(18'000'000)},
  };
  return files;
}

}  // namespace tw::bench
