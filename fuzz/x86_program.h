#pragma once
// Makes x86-32 routines out of random choices, mostly from the instruction forms the interpreter
// runs, with operands that keep most memory accesses inside what the routine was given: esi and
// edi are left alone as pointers into data, esp only moves by pushes and pops. A few raw random
// bytes go in too, so refusals and faults are exercised as well. Used by the differential fuzz
// target and the differential tests, which run the result on the interpreter and on Unicorn.
#include <cstdint>
#include <functional>

#include "platform/byte_reader.h"

namespace tw::fuzz {

// choose(n) returns a number in [0, n).
inline Bytes makeX86Program(const std::function<uint32_t(uint32_t)>& choose, int instructions) {
  Bytes out;
  auto emit = [&](std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); };
  auto imm32 = [&] {
    // Small numbers, edge values and anything at all, so flags see their corner cases.
    static constexpr uint32_t kEdges[] = {
        0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 31, 32, 33};
    uint32_t v = choose(3) == 0   ? kEdges[choose(13)]
                 : choose(4) == 0 ? choose(64)
                                  : choose(0xFFFFFFFF);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto imm8 = [&] { out.push_back(uint8_t(choose(2) ? choose(40) : choose(256))); };
  auto dst = [&] {
    static constexpr uint8_t kFree[] = {0, 1, 2, 3, 5};  // eax ecx edx ebx ebp
    return kFree[choose(5)];
  };
  auto src = [&] { return uint8_t(choose(8)); };
  auto modrm = [](int mod, int reg, int rm) { return uint8_t(mod << 6 | reg << 3 | rm); };
  // [esi + d8] to read, [edi + d8] to write: d8 mostly inside the data around them.
  auto memRead = [&](int reg) {
    emit({modrm(1, reg, 6), uint8_t(choose(2) ? choose(64) : choose(256))});
  };
  auto memWrite = [&](int reg) {
    emit({modrm(1, reg, 7), uint8_t(choose(2) ? choose(64) : choose(256))});
  };
  int pushed = 0;

  for (int n = 0; n < instructions; ++n) {
    const uint8_t alu = uint8_t(choose(8));
    switch (choose(30)) {
      case 0:
        emit({uint8_t(alu * 8 + 1), modrm(3, src(), dst())});
        break;
      case 1:
        emit({uint8_t(alu * 8 + 3)}), memRead(dst());
        break;
      case 2:
        emit({uint8_t(alu * 8 + 1)}), memWrite(src());
        break;
      case 3:
        emit({uint8_t(alu * 8 + choose(2) * 2), modrm(3, src(), src())});
        break;  // 8-bit
      case 4:
        emit({uint8_t(alu * 8 + 5)}), imm32();
        break;
      case 5:
        emit({uint8_t(alu * 8 + 4)}), imm8();
        break;
      case 6:
        emit({0x81, modrm(3, alu, dst())}), imm32();
        break;
      case 7:
        emit({uint8_t(choose(2) ? 0x83 : 0x80), modrm(3, alu, dst())}), imm8();
        break;
      case 8:
        emit({uint8_t(0x40 + choose(2) * 8 + dst())});
        break;  // inc/dec
      case 9:
        emit({uint8_t(0xF6 + choose(2)), modrm(3, 2 + choose(4), dst())});
        break;
      case 10: {  // shifts and rotations by 1, cl or an immediate
        static constexpr uint8_t kOps[] = {0, 1, 4, 5, 7};
        const uint8_t op = kOps[choose(5)], wide = uint8_t(choose(2));
        switch (choose(3)) {
          case 0:
            emit({uint8_t(0xD0 + wide), modrm(3, op, dst())});
            break;
          case 1:
            emit({uint8_t(0xD2 + wide), modrm(3, op, dst())});
            break;
          default:
            emit({uint8_t(0xC0 + wide), modrm(3, op, dst())}), imm8();
            break;
        }
        break;
      }
      case 11:
        emit({0x6B, modrm(3, dst(), src())}), imm8();
        break;
      case 12:
        emit({0x69, modrm(3, dst(), src())}), imm32();
        break;
      case 13:
        emit({0x0F, 0xAF, modrm(3, dst(), src())});
        break;
      case 14:
        emit({uint8_t(0xB8 + dst())}), imm32();
        break;
      case 15:
        emit({0x8B, modrm(3, dst(), src())});
        break;
      case 16:
        emit({0x8B}), memRead(dst());
        break;
      case 17:
        emit({uint8_t(0x88 + choose(2))}), memWrite(src());
        break;
      case 18:
        emit({0x0F, uint8_t(0xB6 + choose(2) + 8 * choose(2))}), memRead(dst());
        break;
      case 19:
        emit({0x0F, uint8_t(0xB6 + choose(2) + 8 * choose(2)), modrm(3, dst(), src())});
        break;
      case 20:
        emit({0x8D, modrm(1, dst(), 4), uint8_t(choose(256)), uint8_t(choose(256))});
        break;
      case 21:
        if (pushed > 0 && choose(2)) {
          emit({uint8_t(0x58 + dst())});
          --pushed;
        } else if (pushed < 8) {
          emit({uint8_t(0x50 + src())});
          ++pushed;
        }
        break;
      case 22:
        emit({0x0F, uint8_t(0x90 + choose(16)), modrm(3, 0, uint8_t(choose(8)))});
        break;
      case 23:
        emit({0x0F, uint8_t(0x40 + choose(16)), modrm(3, dst(), src())});
        break;
      case 24:
        emit({uint8_t(0x70 + choose(16)), uint8_t(choose(8))});
        break;  // forward jcc
      case 25:  // a short loop back over the last few bytes, or a loop instruction
        if (choose(2))
          emit({uint8_t(0x70 + choose(16)), uint8_t(0xF0 + choose(14))});
        else
          emit({uint8_t(0xE2 + choose(2)), uint8_t(0xF0 + choose(14))});  // loop, jecxz
        break;
      case 26:
        emit({uint8_t(0x84 + choose(4)), modrm(3, src(), dst())});
        break;  // test, xchg
      case 27: {
        static constexpr uint8_t kOne[] = {0x98, 0x99, 0xF5, 0xF8, 0xF9, 0x90, 0x92, 0x93};
        emit({kOne[choose(8)]});
        break;
      }
      case 28:
        emit({0xF7, modrm(3, 0, dst())}), imm32();
        break;  // test r/m32, imm32
      default:
        out.push_back(uint8_t(choose(256)));
        break;  // anything
    }
  }
  while (pushed-- > 0) emit({uint8_t(0x58 + dst())});
  return out;
}

}  // namespace tw::fuzz
