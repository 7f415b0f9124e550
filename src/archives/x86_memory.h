#pragma once
// The memory map of the interpreter: a few areas, each with its own bytes and access. Anything
// outside them does not exist; an access that leaves its area faults, even when another area
// follows right after (the module sandbox never places areas side by side).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archives/x86_engine.h"

namespace tw {

class X86Memory {
 public:
  static constexpr uint32_t kPage = 0x1000;

  [[nodiscard]] bool map(uint32_t base, uint32_t size, X86Access access);
  [[nodiscard]] bool unmap(uint32_t base, uint32_t size);
  // Host access: ignores the areas' access, never crosses an area's end.
  [[nodiscard]] bool write(uint32_t address, ByteSpan bytes);
  [[nodiscard]] bool read(uint32_t address, std::span<uint8_t> out) const;

  // Guest access: the size bytes at address when they lie in one area that allows the access;
  // nullptr otherwise (the instruction faults).
  uint8_t* forWrite(uint32_t address, uint32_t size) { return find(address, size, Need::Write); }
  const uint8_t* forRead(uint32_t address, uint32_t size) {
    return find(address, size, Need::Read);
  }
  const uint8_t* forFetch(uint32_t address, uint32_t size) {
    return find(address, size, Need::Execute);
  }

 private:
  enum class Need : uint8_t { Read, Write, Execute };
  struct Area {
    uint32_t base;
    uint32_t size;
    X86Access access;
    std::vector<uint8_t> bytes;
  };
  uint8_t* find(uint32_t address, uint32_t size, Need need);
  static constexpr size_t kNone = SIZE_MAX;
  size_t areaOf(uint32_t address, uint64_t size) const;  // kNone when in no single area

  std::vector<Area> areas_;
  size_t last_ = kNone;
};

}  // namespace tw
