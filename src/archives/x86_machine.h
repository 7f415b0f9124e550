#pragma once
// Our own x86-32 interpreter. It runs the integer instructions a module routine needs (moves and
// sign/zero extension, arithmetic and logic, shifts and rotations, multiplication, the stack,
// calls, jumps, conditional moves and sets) and refuses everything else; see x86_decoder.h.
// Flags are computed as Unicorn computes them, including where the CPU manual leaves them
// undefined (after multiplication, shifts and rotations by more than one), so the two engines
// agree on every branch a routine takes.
#include "archives/x86_decoder.h"
#include "archives/x86_engine.h"
#include "archives/x86_memory.h"

namespace tw {

class X86Machine final : public X86Engine {
 public:
  std::string_view name() const override { return "interpreter"; }
  bool map(uint32_t base, uint32_t size, X86Access access) override {
    return memory_.map(base, size, access);
  }
  bool unmap(uint32_t base, uint32_t size) override { return memory_.unmap(base, size); }
  bool write(uint32_t address, ByteSpan bytes) override { return memory_.write(address, bytes); }
  bool read(uint32_t address, std::span<uint8_t> out) const override {
    return memory_.read(address, out);
  }
  X86RunResult run(uint32_t entry, uint32_t esp, uint32_t stopAt, uint64_t budget) override;
  X86Registers registers() const override;

 private:
  enum class Step : uint8_t { Next, Fault, Invalid };

  Step execute(const X86Instruction& in);

  // Operands.
  uint32_t address(const X86Instruction& in) const;
  bool readRm(const X86Instruction& in, int bits, uint32_t& value);
  bool writeRm(const X86Instruction& in, int bits, uint32_t value);
  uint32_t reg(int r, int bits) const;
  void setReg(int r, int bits, uint32_t value);
  bool load(uint32_t address, int bits, uint32_t& value);
  bool store(uint32_t address, int bits, uint32_t value);
  bool push(uint32_t value);
  bool pop(uint32_t& value);

  // Arithmetic with its flags.
  uint32_t alu(int op, uint32_t a, uint32_t b, int bits);
  uint32_t shift(int op, uint32_t value, uint32_t count, int bits);
  void setResultFlags(uint32_t result, int bits);
  bool condition(int cc) const;

  X86Memory memory_;
  std::array<uint32_t, 8> r_{};
  uint32_t eip_ = 0;
  bool cf_ = false, pf_ = false, zf_ = false, sf_ = false, of_ = false;
};

}  // namespace tw
