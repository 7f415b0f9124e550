#pragma once
// The compressor with a piece size of the caller's choice, so tests and fuzzing can reach the
// joins between pieces with small inputs. The program itself uses compress().
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec.h"

namespace tw::codec {

std::vector<uint8_t> compressInPieces(std::span<const uint8_t> data, Level level, unsigned threads,
                                      size_t pieceSize);

}  // namespace tw::codec
