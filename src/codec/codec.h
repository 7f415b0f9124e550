#pragma once
// The 10FB compression used inside the game's BIG archives: whole buffer in, whole buffer out.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tw::codec {

enum class Level {
  Fast,     // single-probe hash match finder, greedy
  Default,  // hash chains with lazy matching
  Max,      // binary-tree match finder with cost-based optimal parsing
};

// Largest input the format can describe (the widest size field holds 32 bits).
inline constexpr uint64_t kMaxInputSize = 0xFFFFFFFFull;

// True when data starts with a complete 10FB header (any of the four forms: 10 FB, 11 FB,
// 90 FB, 91 FB, optionally with the 0x40 flag).
bool hasHeader(std::span<const uint8_t> data);
// The uncompressed size declared by the header, or nullopt when there is no valid header.
std::optional<uint64_t> declaredSize(std::span<const uint8_t> block);
// The decompressed block, or nullopt when the block is damaged or truncated. Never reads past
// the input, never writes past the declared size, never copies from before the output start.
std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> block);
// Inputs are cut into pieces, each compressed on its own (its copies reach back only inside
// the piece) and all joined into one block. The piece size depends on the input's size alone,
// so the output does not depend on the number of threads: pieces of kPieceSize, or of
// kSmallPieceSize for an input that would give fewer than kPiecesToFillCores of them (in 4 MiB
// pieces a 20 MB entry keeps only five cores busy). Halving the piece doubles the joins, whose
// first 128 KiB find fewer matches: 2 MiB is the smallest size that keeps the cost below 0.3 %
// on the codec's corpus of real files (bench/codec/README.md).
inline constexpr size_t kPieceSize = size_t{4} << 20;
inline constexpr size_t kSmallPieceSize = size_t{2} << 20;
inline constexpr size_t kPiecesToFillCores = 16;
// The piece size compress() uses for an input of that many bytes.
size_t pieceSizeFor(size_t inputSize);

// The cores of this machine, at most cap of them (0: no cap); at least 1.
unsigned machineThreads(unsigned cap = 0);

// A 10FB block: header `10 FB` for inputs up to 0xFFFFFF bytes, `90 FB` above, always ending
// with a stop command. Pieces are compressed on up to `threads` threads. Throws
// std::length_error for an input above kMaxInputSize.
std::vector<uint8_t> compress(std::span<const uint8_t> data, Level level = Level::Default,
                              unsigned threads = 1);

}  // namespace tw::codec
