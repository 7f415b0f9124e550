#pragma once
// The encoder before this round of parser work (baseline_encode.cpp), for same-process comparisons:
// one thread, the same 4 MiB pieces.
#include <cstdint>
#include <span>
#include <vector>

#include "codec/codec.h"

namespace tw::codec::baseline {

std::vector<uint8_t> compress(std::span<const uint8_t> data, Level level);

}  // namespace tw::codec::baseline
