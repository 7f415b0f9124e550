#pragma once
// Decodes one x86-32 instruction of the forms the interpreter runs. Everything else is refused
// before it runs: prefixes, segment and system instructions, string instructions, division,
// floating point and vector code, and the odd members of the instruction groups.
#include <cstdint>

#include "archives/x86_memory.h"

namespace tw {

enum class X86Decode : uint8_t {
  Ok,
  Fault,        // an instruction byte lies outside runnable memory
  Unsupported,  // a form the interpreter does not run
  Invalid,      // a form the CPU itself refuses (a register where memory is required)
};

struct X86Instruction {
  uint16_t opcode = 0;  // the first byte, or 0x0F00 | the second byte after 0x0F
  uint8_t length = 0;
  // The ModRM byte's fields; mod == 3 names a register operand in rm.
  bool hasModrm = false;
  uint8_t mod = 0, reg = 0, rm = 0;
  // The memory operand's address: disp + base + index * scale (base/index -1 when absent).
  int8_t base = -1, index = -1;
  uint8_t scale = 1;
  uint32_t disp = 0;
  // The immediate, sign-extended when the form says so; for branches the relative offset.
  uint32_t imm = 0;
};

[[nodiscard]] X86Decode decodeX86(X86Memory& memory, uint32_t eip, X86Instruction& out);

}  // namespace tw
