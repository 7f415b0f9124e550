#pragma once
// A plain C++ form of the FAT file-name hash, used only to check the emulated module against.
#include <cstdint>
#include <string_view>

namespace tw::test {

inline uint32_t referenceFathash(std::string_view cp1252) {
  uint32_t h = 142434;
  for (char c : cp1252)
    h = h * 33 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h * 33;  // the terminating zero byte
}

}  // namespace tw::test
