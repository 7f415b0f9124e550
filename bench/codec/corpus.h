#pragma once
// A deterministic test corpus in the shape of the game data the codec meets: mixed text and
// binaries, a stadium texture, repetitive records, random bytes and a large binary-like file.
#include <cstdint>
#include <string>
#include <vector>

namespace tw::bench {

struct CorpusFile {
  std::string name;
  std::vector<uint8_t> data;
};

// Five files, about 43 MB, always the same bytes.
const std::vector<CorpusFile>& corpus();

}  // namespace tw::bench
