#pragma once
// The 10FB compression used inside the game's BIG archives: whole buffer in, whole buffer out.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tw::codec {

enum class Level { Fast, Default, Max };

// True when data starts with a 10FB header (any of the four forms).
bool hasHeader(std::span<const uint8_t> data);
// The uncompressed size declared by the header, or nullopt when there is no valid header.
std::optional<uint64_t> declaredSize(std::span<const uint8_t> block);
// The decompressed block, or nullopt when the block is damaged or truncated.
std::optional<std::vector<uint8_t>> decompress(std::span<const uint8_t> block);
std::vector<uint8_t> compress(std::span<const uint8_t> data, Level level = Level::Default);

}  // namespace tw::codec
