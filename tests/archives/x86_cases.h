/*
 * Holds two tables of machine code as data: routines that must return with known results, and
 * routines that must be stopped. The tests loop over a table, turn each code string into bytes
 * with x86Hex, run it through runX86 on a new engine and compare the outcome with the row. Many
 * rows use fixed addresses, so they depend on the harness's layout: code at 0x400000, one data
 * page at 0x300000 and a stack from 0x100000 to 0x104000. Changing that layout means changing
 * these bytes too.
 */
#pragma once
// Small routines, one or a few instruction forms each, with what they must leave behind. The
// interpreter is checked against these values; on Linux the same routines also run on Unicorn
// and every register, flag and data byte must agree.
#include <cstdint>
#include <vector>

namespace tw::test {

// Each routine must leave the stack balanced, because the interpreter test also expects esp at the
// top of the stack after the final ret.
struct X86Case {
  const char* what;
  const char* code;  // hexadecimal; the harness adds the final ret
  uint32_t eax;
  // Letters stand in the order C P Z S O, and the string must match exactly: "" demands that all
  // five are clear, which is not the same as nullptr.
  const char* flags;  // x86FlagLetters after the run; nullptr: not checked here
  // Wider than the register so that -1 stays free as a marker: an expected 0xFFFFFFFF is stored as
  // 4294967295 and is still checked.
  int64_t edx = -1;   // checked when not -1
};

// clang-format off
inline const std::vector<X86Case>& x86Cases() {
  // Rows that change no flag still expect "", so a run has to start with the flags clear; F9 (stc)
  // sets the carry where a row needs it. Jump targets count from 0x400000: in the "call r/m32" row
  // 0x40000C is the mov after the three nops, and the jump after the call lands on the ret the
  // harness adds. The row with 8 and 32-bit operands reads from 0x300003 and gets 0x11 only if the
  // three bytes after it are zero.
  static const std::vector<X86Case> cases = {
    {"mov r32, imm32", "B878563412", 0x12345678, ""},
    {"add: signed overflow", "B8FFFFFF7F 0501000000", 0x80000000, "PSO"},
    {"add: carry out, zero", "B8FFFFFFFF 83C001", 0, "CPZ"},
    {"sub: borrow", "31C0 2D01000000", 0xFFFFFFFF, "CPS"},
    {"adc adds the carry", "F9 B801000000 83D001", 3, "P"},
    {"sbb subtracts the carry", "F9 B805000000 83D802", 2, ""},
    {"cmp sets flags only", "B805000000 3D07000000", 5, "CS"},
    {"and, or, xor with eax", "B8F0F00000 25FF0F0000 0D01000000 35F1000000", 0, "PZ"},
    {"test al, imm8", "B880000000 A880", 0x80, "S"},
    {"inc keeps the carry", "F9 B8FFFFFFFF 40", 0, "CPZ"},
    {"dec", "31C0 48", 0xFFFFFFFF, "PS"},
    {"neg", "B805000000 F7D8", 0xFFFFFFFB, "CS"},
    {"neg of the smallest number", "B800000080 F7D8", 0x80000000, "CPSO"},
    {"not changes no flag", "B80F000000 F7D0", 0xFFFFFFF0, ""},
    {"shl by 1", "B801000080 D1E0", 2, "CO"},
    {"shl by cl", "B8FF000000 B104 D3E0", 0xFF0, "P"},
    {"shr by imm8", "B881000000 C1E801", 0x40, "C"},
    {"sar by imm8", "B800000080 C1F804", 0xF8000000, "PS"},
    {"rol by 1", "B801000080 D1C0", 3, "CO"},
    {"ror by 1", "B801000000 D1C8", 0x80000000, "CO"},
    {"shift by zero keeps the flags", "F9 B805000000 B100 D3E0", 5, "C"},
    {"shl r8 by more than its width", "B8FF000000 B109 D2E0", 0, "PZ"},
    {"rol r8 by cl = 8", "B881000000 B108 D2C0", 0x81, "C"},
    {"8-bit add of high and low bytes", "B834120000 00E0", 0x1246, ""},
    {"movzx, movsx 8 and 16", "B880FF0000 0FB6C8 0FBED0 0FB7C0 01C8 01D0", 0xFF80, "C"},
    {"movsx r32, r/m16", "B800800000 0FBFC0", 0xFFFF8000, ""},
    {"imul r32, r/m32, imm8", "B8FDFFFFFF 6BC021", 0xFFFFFF9D, "S"},
    {"imul r32, r/m32, imm32 overflows", "B800000100 69C000000100", 0, "CPZO"},
    {"imul r32, r/m32", "B8FDFFFFFF B907000000 0FAFC1", 0xFFFFFFEB, "PS"},
    {"mul r/m32", "B800000080 B904000000 F7E1", 0, "CPZO", 2},
    {"imul r/m32", "B8FEFFFFFF B903000000 F7E9", 0xFFFFFFFA, "PS", 0xFFFFFFFF},
    {"mul r/m8", "B810000000 B120 F6E1", 0x200, "CPZO"},
    {"imul r/m8", "B8FE000000 B103 F6E9", 0xFFFA, "PS"},
    {"push imm32/imm8, pop", "6844332211 5B 6AFF 58", 0xFFFFFFFF, ""},
    {"call rel32 and ret", "E801000000 C3 B82A000000 C3", 42, ""},
    {"loop sums 10..1", "31C0 B90A000000 01C8 E2FC", 55, ""},
    {"setcc after a signed and unsigned compare", "B8FFFFFFFF 83F801 0F9CC1 0F97C5 0FB7C1", 0x0101, "S"},
    {"jz rel32 taken", "31C0 0F8405000000 B801000000 83C007", 7, ""},
    {"jcc rel8 not taken", "B801000000 85C0 7405 B802000000", 2, ""},
    {"cmovz taken, cmovnz not", "31C9 B805000000 BA09000000 85C9 0F44C2 0F45C1", 9, "PZ"},
    {"cwde, cdq, xchg eax", "B800800000 98 99 92", 0xFFFFFFFF, "", 0xFFFF8000},
    {"memory operands of 8 and 32 bits", "BE00003000 C70678563412 8A4601 80460201 FE4E03 BB01000000 8B449EFF",
     0x11, "P"},
    {"lea with scaled index", "BB10000000 B903000000 8D448B05", 0x21, ""},
    {"ret imm16 removes arguments", "6A01 6A02 E801000000 C3 8B442404 03442408 C20800", 3, "P"},
    {"stack frame and leave", "55 89E5 83EC10 C745FC07000000 8B45FC C9", 7, nullptr},
    {"inc dword [esp]", "B805000000 50 FF0424 58", 6, "P"},
    {"jmp r32", "B90C004000 FFE1 B801000000 B802000000", 2, ""},
    {"call r/m32", "B90C004000 FFD1 EB09 909090 B803000000 C3", 3, ""},
    {"push r/m32", "BE00003000 C70605000000 FF36 58", 5, ""},
    {"mov with a direct address", "B8EFBEADDE A300003000 31C0 A100003000", 0xDEADBEEF, "PZ"},
    {"xchg r/m8 and r/m32 with memory", "BE00003000 C60641 B042 8606 8B0E 87C8 ", 0x42, ""},
    {"jecxz", "31C9 31C0 E305 B801000000 40", 1, ""},
    {"clc, stc, cmc", "F9 F5 F5 19C0", 0xFFFFFFFF, "CPS"},
    {"sbb r/m8, imm8 with 0x82", "B805000000 F9 82D801", 3, "P"},
  };
  return cases;
}

// Routines every engine must refuse (the run ends without reaching its return address).
struct X86Refusal {
  const char* what;
  const char* code;
  // Picks the stop the interpreter must report: Unsupported when true, Fault when false. Only the
  // false rows must also fail on Unicorn.
  bool unsupported;  // the interpreter refuses the form itself (Unicorn may run it)
};

inline const std::vector<X86Refusal>& x86Refusals() {
  // The false rows break the harness's memory map. For example, a 4-byte read at 0x300FFE has only
  // two bytes left in the data page, a push with esp at 0x100000 writes below the stack, and in
  // "returns elsewhere" the pop takes the return address, so the ret reads at 0x104000, past the
  // stack's end.
  static const std::vector<X86Refusal> cases = {
    {"operand-size prefix", "6690", true},
    {"division", "B901000000 F7F1", true},
    {"floating point", "D9E8", true},
    {"string instruction", "A4", true},
    {"cpuid", "0FA2", true},
    {"software interrupt", "CC", true},
    {"halt", "F4", true},
    {"rcl", "D1D0", true},
    {"loope, loopne", "B905000000 31C0 E0FE", true},
    {"ret removing 32 KiB or more", "C20080", true},
    {"reads memory it was not given", "A178563412", false},
    {"writes into its code", "C70500004000 00000000", false},
    {"runs code on the stack", "54 C3", false},
    {"reads across the end of its data", "BEFE0F3000 8B06", false},
    {"writes below its stack", "BC00001000 50", false},
    {"lea of a register", "8DC0", false},
    {"jumps into unmapped memory", "B800000001 FFE0", false},
    {"returns elsewhere", "58", false},
  };
  return cases;
}
// clang-format on

}  // namespace tw::test
