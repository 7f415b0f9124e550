#pragma once
// Runs a few code bytes on an X86Engine in a small world: code at 0x400000 (with a ret added),
// a 16 KiB stack whose top holds the address that ends the run (0x200000), and one data page
// at 0x300000. The same world for every engine, so their results can be compared.
#include <optional>
#include <string>
#include <string_view>

#include "archives/x86_engine.h"

namespace tw::test {

constexpr uint32_t kX86Code = 0x400000, kX86Data = 0x300000, kX86Stack = 0x100000,
                   kX86Return = 0x200000, kX86StackSize = 0x4000, kX86Page = 0x1000;

inline Bytes x86Hex(std::string_view hex) {
  Bytes out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(uint8_t(digit(hex[i]) * 16 + digit(hex[i + 1])));
    i += 2;
  }
  return out;
}

struct X86Outcome {
  X86Stop stop = X86Stop::Fault;
  X86Registers regs;
  Bytes data;  // the data page after the run
};

inline std::optional<X86Outcome> runX86(X86Engine& engine, const Bytes& code,
                                        uint64_t budget = 100'000, const Bytes& data = {}) {
  Bytes withRet = code;
  withRet.push_back(0xC3);
  const uint32_t codeSize = uint32_t((withRet.size() + kX86Page - 1) / kX86Page * kX86Page);
  uint8_t ret[4];
  storeU32le(ret, kX86Return);
  const uint8_t hlt = 0xF4;
  if (!engine.map(kX86Code, codeSize, X86Access::ReadExecute) ||
      !engine.map(kX86Stack, kX86StackSize, X86Access::ReadWrite) ||
      !engine.map(kX86Data, kX86Page, X86Access::ReadWrite) ||
      !engine.map(kX86Return, kX86Page, X86Access::ReadExecute) ||
      !engine.write(kX86Code, withRet) || !engine.write(kX86Return, ByteSpan(&hlt, 1)) ||
      !engine.write(kX86Stack + kX86StackSize - 4, ret) || !engine.write(kX86Data, data))
    return std::nullopt;
  X86Outcome out;
  out.stop = engine.run(kX86Code, kX86Stack + kX86StackSize - 4, kX86Return, budget).stop;
  out.regs = engine.registers();
  out.data.resize(kX86Page);
  if (!engine.read(kX86Data, out.data)) return std::nullopt;
  return out;
}

// The flags as letters, in the order C P Z S O: "CZ" is carry and zero set, the rest clear.
inline std::string x86FlagLetters(uint32_t eflags) {
  std::string s;
  if (eflags & 0x001) s += 'C';
  if (eflags & 0x004) s += 'P';
  if (eflags & 0x040) s += 'Z';
  if (eflags & 0x080) s += 'S';
  if (eflags & 0x800) s += 'O';
  return s;
}

}  // namespace tw::test
