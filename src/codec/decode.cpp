// 10FB decoder. The output buffer carries kSlack spare bytes past the declared size so that
// literals and matches can be copied in fixed 4/16-byte chunks; every command is still checked
// against the declared size before it runs, and the spare bytes are cut off at the end.
#include <algorithm>
#include <array>
#include <cstring>

#include "codec/codec.h"

namespace tw::codec {
namespace {

constexpr size_t kSlack = 48;

struct Header {
  size_t length;  // bytes of header
  uint64_t size;  // declared uncompressed size
};

std::optional<Header> parseHeader(std::span<const uint8_t> in) {
  if (in.size() < 2 || in[1] != 0xFB) return std::nullopt;
  const uint8_t flags = in[0];
  // 0x10 is always set; 0x80 (4-byte sizes), 0x40 (ignored) and 0x01 (extra field) may be.
  if ((flags & ~0xC1u) != 0x10u) return std::nullopt;
  const size_t width = (flags & 0x80) ? 4 : 3;
  const size_t fields = (flags & 0x01) ? 2 : 1;
  const size_t length = 2 + width * fields;
  if (in.size() < length) return std::nullopt;
  const uint8_t* p = in.data() + length - width;
  uint64_t size = 0;
  for (size_t i = 0; i < width; ++i) size = size << 8 | p[i];
  return Header{length, size};
}

inline void copy16(uint8_t* dst, const uint8_t* src) {
  std::memcpy(dst, src, 16);
}

// How to read a copy command (first byte 0x00-0xDF) without branching on its class:
//   lits = lits + ((byte1 >> 6) & litsFromByte1)
//   len  = len + (byte3 & lenFromByte3)
//   dist = dist + (((byte1 << 8 | byte2) >> distShift) & distMask)
// where the fields hold everything that comes from the first byte (dist includes the +1).
struct CopyCommand {
  uint32_t dist;
  uint16_t len;
  uint16_t distMask;
  uint8_t distShift;
  uint8_t lits;
  uint8_t litsFromByte1;
  uint8_t lenFromByte3;
  uint8_t size;
};

constexpr std::array<CopyCommand, 0xE0> makeCopyCommands() {
  std::array<CopyCommand, 0xE0> t{};
  for (unsigned b = 0; b < 0xE0; ++b) {
    CopyCommand& c = t[b];
    if (b < 0x80) {  // 0 d9 d8 c2 c1 c0 L1 L0, d7..d0
      c = {((b & 0x60u) << 3) + 1,
           static_cast<uint16_t>(((b >> 2) & 7) + 3),
           0xFF,
           8,
           static_cast<uint8_t>(b & 3),
           0,
           0,
           2};
    } else if (b < 0xC0) {  // 1 0 c5..c0, L1 L0 d13..d8, d7..d0
      c = {1, static_cast<uint16_t>((b & 0x3F) + 4), 0x3FFF, 0, 0, 3, 0, 3};
    } else {  // 1 1 0 d16 c9 c8 L1 L0, d15..d8, d7..d0, c7..c0
      c = {((b & 0x10u) << 12) + 1,
           static_cast<uint16_t>((((b >> 2) & 3) << 8) + 5),
           0xFFFF,
           0,
           static_cast<uint8_t>(b & 3),
           0,
           0xFF,
           4};
    }
  }
  return t;
}

constexpr std::array<CopyCommand, 0xE0> kCopyCommands = makeCopyCommands();

}  // namespace

bool hasHeader(std::span<const uint8_t> data) {
  return parseHeader(data).has_value();
}

std::optional<uint64_t> declaredSize(std::span<const uint8_t> block) {
  auto h = parseHeader(block);
  if (!h) return std::nullopt;
  return h->size;
}

std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> block) {
  const auto header = parseHeader(block);
  if (!header) return std::nullopt;
  const uint64_t size = header->size;
  // No command produces more than 1,028 bytes from 4 input bytes (+3 literals), so a declared
  // size beyond that bound can never be reached: refuse it before allocating anything.
  const uint64_t body = block.size() - header->length;
  if (size > body * 258 + 3 || size > kMaxInputSize) return std::nullopt;

  std::vector<uint8_t> out;
  out.resize(static_cast<size_t>(size) + kSlack);
  uint8_t* const obase = out.data();
  uint8_t* op = obase;
  uint8_t* const oend = obase + size;
  const uint8_t* ip = block.data() + header->length;
  const uint8_t* const iend = block.data() + block.size();

  // Copies len bytes from dist back; the caller has checked both against the output.
  auto copyMatch = [](uint8_t* dst, size_t len, size_t dist) {
    const uint8_t* src = dst - dist;
    if (dist >= 16) [[likely]] {
      // Each 16-byte chunk reads only bytes already written: safe even when ranges overlap.
      // Two chunks go out unconditionally (most matches are shorter than 32 bytes, and whether
      // one is longer is hard to predict); the over-copy lands in the slack.
      copy16(dst, src);
      copy16(dst + 16, src + 16);
      if (len > 32) [[unlikely]] {
        for (size_t i = 32; i < len; i += 16) copy16(dst + i, src + i);
      }
    } else if (dist >= 8) {
      std::memcpy(dst, src, 8);
      for (size_t i = 8; i < len; i += 8) std::memcpy(dst + i, src + i, 8);
    } else if (dist == 1) {
      std::memset(dst, *src, len < 16 ? 16 : len);
    } else {
      // Distance 2-7: the first 4 bytes one by one, the next 4 from a whole number of periods
      // back (at least 4 bytes), then 8-byte chunks from a whole number of periods back (at
      // least 8 bytes), so every chunk reads only bytes already written.
      static constexpr uint8_t kBack4[8] = {0, 4, 4, 6, 4, 5, 6, 7};
      static constexpr uint8_t kBack8[8] = {0, 8, 8, 9, 8, 10, 12, 14};
      dst[0] = src[0];
      dst[1] = src[1];
      dst[2] = src[2];
      dst[3] = src[3];
      std::memcpy(dst + 4, dst + 4 - kBack4[dist], 4);
      const uint8_t* from = dst - kBack8[dist];
      for (size_t i = 8; i < len; i += 8) std::memcpy(dst + i, from + i, 8);
    }
  };

  // Main loop: while at least 8 input bytes remain, every command and its 0-3 literals can be
  // read without checking for truncation; only the output bounds need checking. The three copy
  // commands are decoded through a table indexed by the first byte instead of a chain of
  // branches: which of them comes next is close to random, so branching on it mispredicts often.
  while (iend - ip >= 8) {
    const unsigned b0 = ip[0];
    if (b0 >= 0xE0) [[unlikely]] {
      if (b0 >= 0xFC) break;  // the stop command is handled below
      const size_t n = (size_t(b0 & 0x1F) + 1) * 4;
      ++ip;
      if (static_cast<size_t>(iend - ip) < n || static_cast<size_t>(oend - op) < n) [[unlikely]] {
        return std::nullopt;
      }
      if (static_cast<size_t>(iend - ip) >= n + 16) {
        for (size_t i = 0; i < n; i += 16) copy16(op + i, ip + i);  // over-copy lands in the slack
      } else {
        std::memcpy(op, ip, n);
      }
      ip += n;
      op += n;
      continue;
    }
    const CopyCommand& c = kCopyCommands[b0];
    const unsigned b1 = ip[1];
    const unsigned b2 = ip[2];
    const unsigned b3 = ip[3];
    const size_t lits = c.lits + ((b1 >> 6) & c.litsFromByte1);
    const size_t len = c.len + (b3 & c.lenFromByte3);
    const size_t dist = c.dist + (((b1 << 8 | b2) >> c.distShift) & c.distMask);
    ip += c.size;
    if (static_cast<size_t>(oend - op) < lits + len) [[unlikely]]
      return std::nullopt;
    std::memcpy(op, ip, 4);  // the 0-3 literals; the spare byte lands in the slack
    ip += lits;
    op += lits;
    if (dist > static_cast<size_t>(op - obase)) [[unlikely]]
      return std::nullopt;
    copyMatch(op, len, dist);
    op += len;
  }

  // The last few bytes: the same commands, with every read checked.
  for (;;) {
    if (ip >= iend) break;  // end of input without a stop command
    const unsigned b0 = ip[0];
    size_t lits;
    size_t len;
    size_t dist;
    if (b0 < 0x80) {
      if (iend - ip < 2) return std::nullopt;
      lits = b0 & 3;
      len = ((b0 >> 2) & 7) + 3;
      dist = (((b0 & 0x60) << 3) | ip[1]) + 1;
      ip += 2;
    } else if (b0 < 0xC0) {
      if (iend - ip < 3) return std::nullopt;
      const unsigned b1 = ip[1];
      lits = b1 >> 6;
      len = (b0 & 0x3F) + 4;
      dist = (((b1 & 0x3F) << 8) | ip[2]) + 1;
      ip += 3;
    } else if (b0 < 0xE0) {
      if (iend - ip < 4) return std::nullopt;
      lits = b0 & 3;
      len = (((b0 >> 2) & 3) << 8) + ip[3] + 5;
      dist = (((b0 & 0x10) << 12) | (static_cast<unsigned>(ip[1]) << 8) | ip[2]) + 1;
      ip += 4;
    } else if (b0 < 0xFC) {
      const size_t n = (size_t(b0 & 0x1F) + 1) * 4;
      ++ip;
      if (static_cast<size_t>(iend - ip) < n || static_cast<size_t>(oend - op) < n)
        return std::nullopt;
      std::memcpy(op, ip, n);
      ip += n;
      op += n;
      continue;
    } else {
      const size_t n = b0 & 3;
      ++ip;
      if (static_cast<size_t>(iend - ip) < n || static_cast<size_t>(oend - op) < n)
        return std::nullopt;
      std::memcpy(op, ip, n);
      op += n;
      break;  // stop command: anything after it is ignored
    }
    if (static_cast<size_t>(iend - ip) < lits || static_cast<size_t>(oend - op) < lits + len) {
      return std::nullopt;
    }
    for (size_t i = 0; i < lits; ++i) op[i] = ip[i];
    ip += lits;
    op += lits;
    if (dist > static_cast<size_t>(op - obase)) return std::nullopt;
    copyMatch(op, len, dist);
    op += len;
  }

  if (op != oend) return std::nullopt;
  out.resize(static_cast<size_t>(size));
  return out;
}

}  // namespace tw::codec
