/*
 * Keeps guest memory as a list of separate, zero-filled byte areas and turns guest addresses into
 * host pointers. Host reads and writes look up the area and copy, ignoring its access. Guest
 * accesses go through find, which tries the last area used, then searches, and checks the access
 * before handing out a pointer.
 */
#include "archives/x86_memory.h"

#include <algorithm>
#include <cstring>

namespace tw {

bool X86Memory::map(uint32_t base, uint32_t size, X86Access access) {
  if (size == 0 || base % kPage || size % kPage) return false;
  const uint64_t end = uint64_t(base) + size;
  // An area may end exactly at 4 GiB: base 0xFFFFF000 with size 0x1000 passes.
  if (end > (uint64_t(1) << 32)) return false;
  for (const auto& a : areas_)
    if (base < uint64_t(a.base) + a.size && a.base < end) return false;
  areas_.push_back(Area{base, size, access, std::vector<uint8_t>(size, 0)});
  return true;
}

bool X86Memory::unmap(uint32_t base, uint32_t size) {
  auto it = std::find_if(areas_.begin(), areas_.end(),
                         [&](const Area& a) { return a.base == base && a.size == size; });
  if (it == areas_.end()) return false;
  areas_.erase(it);
  // Erasing shifts later areas down, so the remembered index may now name another one.
  last_ = kNone;
  return true;
}

size_t X86Memory::areaOf(uint32_t address, uint64_t size) const {
  for (size_t i = 0; i < areas_.size(); ++i) {
    const auto& a = areas_[i];
    // Computed in 64 bits, so a range running past address 0xFFFFFFFF cannot wrap around and
    // appear to fit.
    if (address >= a.base && uint64_t(address) - a.base + size <= a.size) return i;
  }
  return kNone;
}

bool X86Memory::write(uint32_t address, ByteSpan bytes) {
  size_t i = areaOf(address, bytes.size());
  if (i == kNone) return false;
  Area& a = areas_[i];
  if (!bytes.empty()) std::memcpy(a.bytes.data() + (address - a.base), bytes.data(), bytes.size());
  return true;
}

bool X86Memory::read(uint32_t address, std::span<uint8_t> out) const {
  size_t i = areaOf(address, out.size());
  if (i == kNone) return false;
  const Area& a = areas_[i];
  if (!out.empty()) std::memcpy(out.data(), a.bytes.data() + (address - a.base), out.size());
  return true;
}

uint8_t* X86Memory::find(uint32_t address, uint32_t size, Need need) {
  // The area of the last guest access answers most lookups: a routine works in one or two.
  size_t i = last_ < areas_.size() && address >= areas_[last_].base &&
                     uint64_t(address) - areas_[last_].base + size <= areas_[last_].size
                 ? last_
                 : areaOf(address, size);
  if (i == kNone) return nullptr;
  Area& a = areas_[i];
  const bool allowed = need == Need::Write     ? a.access == X86Access::ReadWrite
                       : need == Need::Execute ? a.access == X86Access::ReadExecute
                                               : true;
  if (!allowed) return nullptr;
  last_ = i;
  return a.bytes.data() + (address - a.base);
}

}  // namespace tw
