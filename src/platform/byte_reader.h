/*
 * Packs and unpacks integers in a fixed byte order, and walks a span with a cursor. The load and
 * store functions take raw pointers and check no length, so the caller must make sure the bytes
 * exist; the append functions grow a vector. The integer reads of ByteReader go through fixed or
 * u8, which compare the bytes left before touching the data. The reader owns nothing: the memory
 * behind the span must outlive it and the views it hands out.
 */
#pragma once
// Bounds-checked reading of little- and big-endian integers from untrusted bytes. Every read
// either succeeds completely or returns nullopt and leaves the position where it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tw {

using Bytes = std::vector<uint8_t>;
using ByteSpan = std::span<const uint8_t>;

inline uint16_t loadU16le(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}
// The casts come before the shifts: a plain uint8_t would be promoted to int, and a byte of 0x80
// or more shifted by 24 would reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
inline uint32_t loadU32le(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t loadU24be(const uint8_t* p) {
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[2]);
}
inline uint32_t loadU32be(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void storeU16le(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void storeU32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void storeU32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * (3 - i)));
}
inline void appendU16le(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void appendU32le(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
inline void appendU32be(Bytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

class ByteReader {
 public:
  explicit ByteReader(ByteSpan data) : data_(data) {}

  size_t position() const { return pos_; }
  size_t size() const { return data_.size(); }
  size_t remaining() const { return data_.size() - pos_; }
  bool atEnd() const { return pos_ == data_.size(); }
  ByteSpan data() const { return data_; }

  // A position equal to the size is allowed and means the end.
  bool seek(size_t pos) {
    if (pos > data_.size()) return false;
    pos_ = pos;
    return true;
  }
  bool skip(size_t n) {
    // Compared with the bytes left, not as pos_ + n, which could wrap round for a huge n and pass
    // the test.
    if (n > remaining()) return false;
    pos_ += n;
    return true;
  }

  std::optional<uint8_t> u8() {
    if (remaining() < 1) return std::nullopt;
    return data_[pos_++];
  }
  std::optional<uint16_t> u16le() { return fixed<2>(loadU16le); }
  // The same 16 bits read as two's complement: 0xFFFE becomes -2.
  std::optional<int16_t> i16le() {
    auto v = u16le();
    return v ? std::optional<int16_t>(int16_t(*v)) : std::nullopt;
  }
  std::optional<uint32_t> u32le() { return fixed<4>(loadU32le); }
  std::optional<int32_t> i32le() {
    auto v = u32le();
    return v ? std::optional<int32_t>(int32_t(*v)) : std::nullopt;
  }
  std::optional<uint32_t> u24be() { return fixed<3>(loadU24be); }
  std::optional<uint32_t> u32be() { return fixed<4>(loadU32be); }

  // n bytes as a view into the data.
  std::optional<ByteSpan> bytes(size_t n) {
    if (n > remaining()) return std::nullopt;
    ByteSpan out = data_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  // A zero-terminated string of at most maxLength bytes before the zero; the zero is consumed.
  std::optional<std::string> cstring(size_t maxLength = SIZE_MAX) {
    size_t limit = remaining() < maxLength ? remaining() : maxLength + 1;
    const void* zero = limit ? std::memchr(data_.data() + pos_, 0, limit) : nullptr;
    if (!zero) return std::nullopt;
    size_t len = size_t(static_cast<const uint8_t*>(zero) - (data_.data() + pos_));
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), len);
    pos_ += len + 1;
    return s;
  }

 private:
  // N must be the number of bytes load reads, since only N are checked. The nullptr in decltype is
  // not evaluated; it only yields the return type.
  template <size_t N, typename F>
  auto fixed(F load) -> std::optional<decltype(load(nullptr))> {
    if (remaining() < N) return std::nullopt;
    auto v = load(data_.data() + pos_);
    pos_ += N;
    return v;
  }

  ByteSpan data_;
  size_t pos_ = 0;
};

}  // namespace tw
