// The interpreter on its own: each instruction form against known results, and the sandbox
// rules (unknown instruction, access outside the areas, the instruction bound).
#include "archives/x86_machine.h"

#include <gtest/gtest.h>

#include "x86_cases.h"
#include "x86_harness.h"

namespace tw {
namespace {

using test::runX86;
using test::x86Hex;

TEST(X86Interpreter, InstructionFormsGiveTheirKnownResults) {
  for (const auto& c : test::x86Cases()) {
    X86Machine machine;
    auto out = runX86(machine, x86Hex(c.code));
    ASSERT_TRUE(out) << c.what;
    ASSERT_EQ(out->stop, X86Stop::Returned) << c.what;
    EXPECT_EQ(out->regs.gpr[0], c.eax) << c.what;
    if (c.flags) {
      EXPECT_EQ(test::x86FlagLetters(out->regs.eflags), c.flags) << c.what;
    }
    if (c.edx != -1) {
      EXPECT_EQ(out->regs.gpr[2], uint32_t(c.edx)) << c.what;
    }
    EXPECT_EQ(out->regs.gpr[4], test::kX86Stack + test::kX86StackSize) << c.what << ": esp";
  }
}

TEST(X86Interpreter, RefusesWhatItMustNotRun) {
  for (const auto& c : test::x86Refusals()) {
    X86Machine machine;
    auto out = runX86(machine, x86Hex(c.code));
    ASSERT_TRUE(out) << c.what;
    EXPECT_EQ(out->stop, c.unsupported ? X86Stop::Unsupported : X86Stop::Fault) << c.what;
  }
}

TEST(X86Interpreter, AnInstructionCutByTheEndOfItsCodeFaults) {
  // jmp rel32 in the last five bytes of the page: four of its bytes exist (the ret the harness
  // adds is one), the last does not.
  Bytes code(test::kX86Page - 2, 0x90);
  code.push_back(0xE9);
  X86Machine machine;
  auto out = runX86(machine, code);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->stop, X86Stop::Fault);
}

TEST(X86Interpreter, TheBoundCountsCodeBytesRun) {
  // Three nops and the ret: four code bytes, each run once.
  const Bytes code = x86Hex("909090");
  for (uint64_t budget : {4u, 5u, 100u}) {
    X86Machine machine;
    EXPECT_EQ(runX86(machine, code, budget)->stop, X86Stop::Returned) << budget;
  }
  X86Machine tight;
  EXPECT_EQ(runX86(tight, code, 3)->stop, X86Stop::OverBudget);
  X86Machine endless;
  EXPECT_EQ(runX86(endless, x86Hex("EBFE"), 1'000'000)->stop, X86Stop::OverBudget);
}

TEST(X86Interpreter, MemoryMapRefusesOverlapsAndOddSizes) {
  X86Memory memory;
  EXPECT_TRUE(memory.map(0x1000, 0x2000, X86Access::ReadWrite));
  EXPECT_FALSE(memory.map(0x2000, 0x1000, X86Access::ReadWrite));      // overlaps
  EXPECT_FALSE(memory.map(0x8000, 0x10, X86Access::ReadWrite));        // not whole pages
  EXPECT_FALSE(memory.map(0xFFFFF000, 0x2000, X86Access::ReadWrite));  // past 4 GiB
  EXPECT_TRUE(memory.map(0x3000, 0x1000, X86Access::ReadExecute));     // right after: allowed
  // An access never runs from one area into the next, even when they touch.
  EXPECT_EQ(memory.forRead(0x2FFE, 4), nullptr);
  EXPECT_NE(memory.forRead(0x2FFC, 4), nullptr);
  EXPECT_EQ(memory.forWrite(0x3000, 1), nullptr);  // code is not writable
  EXPECT_EQ(memory.forFetch(0x1000, 1), nullptr);  // data is not runnable
  EXPECT_FALSE(memory.unmap(0x1000, 0x1000));      // only whole areas
  EXPECT_TRUE(memory.unmap(0x1000, 0x2000));
  EXPECT_EQ(memory.forRead(0x1000, 1), nullptr);
}

}  // namespace
}  // namespace tw
