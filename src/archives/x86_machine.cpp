/*
 * Interprets 32-bit x86 code one instruction at a time, until eip reaches the stop address, a step
 * fails or the budget is spent. run clears the registers and flags but not the memory, then
 * alternates decodeX86 and execute. The arithmetic helpers return the result and set the five
 * status flags as a side effect; the flags live in separate bools and are packed into eflags only
 * by registers. Memory helpers return false when an access is refused, which execute turns into
 * Step::Fault. Nothing is rolled back on a fault, so the order of steps inside an instruction
 * decides what registers shows afterwards.
 */
#include "archives/x86_machine.h"

#include <string>
#include <utility>

namespace tw {

namespace {

constexpr int kEsp = 4, kEbp = 5;

// 32 bits is a case of its own because shifting a 32-bit value by 32 is undefined in C++.
uint32_t maskOf(int bits) {
  return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}
uint32_t signOf(int bits) {
  return 1u << (bits - 1);
}
// Moves the sign bit to the top and shifts it back arithmetically: 0x80 at 8 bits becomes
// 0xFFFFFF80.
uint32_t signExtend(uint32_t v, int bits) {
  return bits == 32 ? v : uint32_t(int32_t(v << (32 - bits)) >> (32 - bits));
}

// Folds the low byte down to one bit. Only that byte counts at any operand width, as on the CPU:
// 0x03 has even parity, and so does 0x100, whose low byte is zero.
bool evenParity(uint32_t v) {
  uint8_t b = uint8_t(v);
  b ^= b >> 4;
  b ^= b >> 2;
  b ^= b >> 1;
  return (b & 1) == 0;
}

std::string hex(uint32_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s = "0x";
  for (int i = 28; i >= 0; i -= 4) s += digits[(v >> i) & 15];
  return s;
}

}  // namespace

std::string_view x86StopName(X86Stop stop) {
  switch (stop) {
    case X86Stop::Returned:
      return "returned";
    case X86Stop::Fault:
      return "fault";
    case X86Stop::Unsupported:
      return "unsupported instruction";
    case X86Stop::OverBudget:
      return "instruction limit reached";
  }
  return "?";
}

std::unique_ptr<X86Engine> makeX86Interpreter() {
  return std::make_unique<X86Machine>();
}

X86Registers X86Machine::registers() const {
  X86Registers out;
  out.gpr = r_;
  // 0x202 is the value a run starts from: bit 1, which is always set, and the interrupt flag.
  out.eflags = 0x202 | (cf_ ? 0x1 : 0) | (pf_ ? 0x4 : 0) | (zf_ ? 0x40 : 0) | (sf_ ? 0x80 : 0) |
               (of_ ? 0x800 : 0);
  return out;
}

X86RunResult X86Machine::run(uint32_t entry, uint32_t esp, uint32_t stopAt, uint64_t budget) {
  r_ = {};
  r_[kEsp] = esp;
  cf_ = pf_ = zf_ = sf_ = of_ = false;
  eip_ = entry;
  uint64_t executed = 0;
  X86Instruction in;
  // Tested before the fetch, so the stop address need not be runnable memory, and an entry equal
  // to stopAt returns without running anything.
  while (eip_ != stopAt) {
    switch (decodeX86(memory_, eip_, in)) {
      case X86Decode::Ok:
        break;
      case X86Decode::Fault:
        return {X86Stop::Fault, eip_, "cannot fetch an instruction at " + hex(eip_)};
      case X86Decode::Unsupported:
        return {X86Stop::Unsupported, eip_, "unsupported instruction at " + hex(eip_)};
      case X86Decode::Invalid:
        return {X86Stop::Fault, eip_, "invalid instruction at " + hex(eip_)};
    }
    // Counted as Unicorn counts: the code bytes of what runs, checked before it runs.
    executed += in.length;
    // A budget of 10 lets two 5-byte instructions run; the third is refused before it has any
    // effect, and eip_ still points at it.
    if (executed > budget) return {X86Stop::OverBudget, eip_, "instruction limit reached"};
    // execute moves eip_ on at once, so the address is kept here to report the instruction that
    // failed.
    const uint32_t at = eip_;
    switch (execute(in)) {
      case Step::Next:
        break;
      case Step::Fault:
        return {X86Stop::Fault, at, "memory fault at " + hex(at)};
      case Step::Invalid:
        return {X86Stop::Fault, at, "invalid instruction at " + hex(at)};
    }
  }
  return {X86Stop::Returned, eip_, {}};
}

// As 8-bit operands, numbers 0 to 3 are the low bytes of the first four registers and 4 to 7 their
// second bytes: with eax 0x1234, number 0 gives 0x34 and number 4 gives 0x12.
uint32_t X86Machine::reg(int r, int bits) const {
  if (bits == 8) return r < 4 ? r_[size_t(r)] & 0xFF : (r_[size_t(r - 4)] >> 8) & 0xFF;
  return r_[size_t(r)] & maskOf(bits);
}

// An 8-bit write keeps the other 24 bits. Any other width replaces the whole register, so callers
// pass only 8 or 32.
void X86Machine::setReg(int r, int bits, uint32_t value) {
  if (bits == 8) {
    if (r < 4)
      r_[size_t(r)] = (r_[size_t(r)] & ~0xFFu) | (value & 0xFF);
    else
      r_[size_t(r - 4)] = (r_[size_t(r - 4)] & ~0xFF00u) | ((value & 0xFF) << 8);
  } else {
    r_[size_t(r)] = value;
  }
}

// The sum wraps modulo 2^32, which is how negative displacements work: base 0x1000 with disp
// 0xFFFFFFFC gives 0xFFC.
uint32_t X86Machine::address(const X86Instruction& in) const {
  uint32_t a = in.disp;
  if (in.base >= 0) a += r_[uint8_t(in.base)];
  if (in.index >= 0) a += r_[uint8_t(in.index)] * in.scale;
  return a;
}

bool X86Machine::load(uint32_t at, int bits, uint32_t& value) {
  const uint8_t* p = memory_.forRead(at, uint32_t(bits / 8));
  if (!p) return false;
  value = bits == 8 ? p[0] : bits == 16 ? loadU16le(p) : loadU32le(p);
  return true;
}

// Any width but 8 writes four bytes, so there is no 16-bit store here although load can read 16
// bits.
bool X86Machine::store(uint32_t at, int bits, uint32_t value) {
  uint8_t* p = memory_.forWrite(at, uint32_t(bits / 8));
  if (!p) return false;
  if (bits == 8)
    p[0] = uint8_t(value);
  else
    storeU32le(p, value);
  return true;
}

bool X86Machine::readRm(const X86Instruction& in, int bits, uint32_t& value) {
  if (in.mod == 3) {
    value = reg(in.rm, bits);
    return true;
  }
  return load(address(in), bits, value);
}

// The address is worked out again here, so an instruction that reads and then writes its operand
// must not change a base or index register in between.
bool X86Machine::writeRm(const X86Instruction& in, int bits, uint32_t value) {
  if (in.mod == 3) {
    setReg(in.rm, bits, value);
    return true;
  }
  return store(address(in), bits, value);
}

// esp moves only once the store has succeeded, so a faulting push leaves it as it was.
bool X86Machine::push(uint32_t value) {
  if (!store(r_[kEsp] - 4, 32, value)) return false;
  r_[kEsp] -= 4;
  return true;
}

bool X86Machine::pop(uint32_t& value) {
  if (!load(r_[kEsp], 32, value)) return false;
  r_[kEsp] += 4;
  return true;
}

// Sets only zero, sign and parity; carry and overflow are left to the caller, since they depend on
// the operation.
void X86Machine::setResultFlags(uint32_t result, int bits) {
  result &= maskOf(bits);
  zf_ = result == 0;
  sf_ = (result & signOf(bits)) != 0;
  pf_ = evenParity(result);
}

// op: 0 add, 1 or, 2 adc, 3 sbb, 4 and, 5 sub, 6 xor, 7 cmp (the ModRM group 1 order).
uint32_t X86Machine::alu(int op, uint32_t a, uint32_t b, int bits) {
  const uint32_t mask = maskOf(bits), sign = signOf(bits);
  a &= mask;
  b &= mask;
  uint32_t r = 0;
  switch (op) {
    case 0:
    case 2: {
      const uint64_t carry = op == 2 && cf_ ? 1 : 0;
      const uint64_t full = uint64_t(a) + b + carry;
      r = uint32_t(full) & mask;
      // The sum is kept in 64 bits so the carry shows at 32 bits too. At 8 bits 0xFF + 0x01 gives
      // 0x100, above the mask: r is 0 and the carry is set.
      cf_ = full > mask;
      // Signed overflow means both operands differ in sign from the result, as in 0x7F + 0x01 =
      // 0x80 at 8 bits.
      of_ = ((a ^ r) & (b ^ r) & sign) != 0;
      break;
    }
    case 3:
    case 5:
    case 7: {
      const uint64_t borrow = op == 3 && cf_ ? 1 : 0;
      r = uint32_t(uint64_t(a) - b - borrow) & mask;
      // Compared in 64 bits because b + borrow can reach 2^32, which would wrap to 0 and lose the
      // borrow.
      cf_ = uint64_t(a) < uint64_t(b) + borrow;
      // A subtraction overflows when the operands differ in sign and the result's sign is not that
      // of a: 0x80 - 0x01 = 0x7F at 8 bits.
      of_ = ((a ^ b) & (a ^ r) & sign) != 0;
      break;
    }
    case 1:
      r = a | b, cf_ = of_ = false;
      break;
    case 4:
      r = a & b, cf_ = of_ = false;
      break;
    case 6:
      r = a ^ b, cf_ = of_ = false;
      break;
  }
  setResultFlags(r, bits);
  return r;
}

// op: the shift group's reg field (0 rol, 1 ror, 4 shl, 5 shr, 7 sar). A count of zero (after
// masking to five bits) changes neither the value nor the flags.
uint32_t X86Machine::shift(int op, uint32_t value, uint32_t count, int bits) {
  const uint32_t mask = maskOf(bits), sign = signOf(bits);
  value &= mask;
  count &= 31;
  if (count == 0) return value;
  uint32_t r = 0;
  if (op == 0 || op == 1) {
    const uint32_t n = count % uint32_t(bits);
    // An 8-bit rotate by 8 returns the value unchanged but still sets the flags below. The case
    // also avoids a shift by the full 32 bits, which C++ leaves undefined.
    if (n == 0)
      r = value;
    else if (op == 0)
      r = ((value << n) | (value >> (uint32_t(bits) - n))) & mask;
    else
      r = ((value >> n) | (value << (uint32_t(bits) - n))) & mask;
    // Only the carry and overflow change: carry is the bit rotated in last, overflow the xor of
    // the two top bits (ror) or of the top bit and carry (rol), for every count.
    if (op == 0) {
      // The last bit to leave the top lands in bit 0. At 8 bits 0x81 rotated left by 1 is 0x03, so
      // the carry is set, and the clear top bit then sets overflow.
      cf_ = (r & 1) != 0;
      of_ = ((r & sign) != 0) != cf_;
    } else {
      cf_ = (r & sign) != 0;
      of_ = cf_ != ((r & (sign >> 1)) != 0);
    }
    return r;
  }
  // The value shifted by count - 1 gives the carry; overflow is the top bit of that xor the
  // result, which the CPU defines for a count of one and Unicorn uses for every count.
  uint64_t before = 0;
  if (op == 4) {
    // For 0x81 at 8 bits and a count of 1, before is 0x81 and r is 0x02: the top bit of before
    // goes to the carry, and the changed top bit sets overflow.
    before = (uint64_t(value) << (count - 1)) & mask;
    r = uint32_t(uint64_t(value) << count) & mask;
    cf_ = (before & sign) != 0;
  } else if (op == 5) {
    before = uint64_t(value) >> (count - 1);
    r = value >> count;
    cf_ = (before & 1) != 0;
  } else {
    // Widening with the sign first lets counts beyond the operand width fill with sign bits: 0x80
    // at 8 bits shifted by 12 gives 0xFF.
    const int64_t s = int32_t(signExtend(value, bits));
    before = uint64_t(s >> (count - 1)) & mask;
    r = uint32_t(s >> count) & mask;
    cf_ = (before & 1) != 0;
  }
  of_ = ((uint32_t(before) ^ r) & sign) != 0;
  setResultFlags(r, bits);
  return r;
}

// The upper three bits of cc choose the test and the lowest bit inverts it: 4 holds when zero is
// set, 5 when it is clear.
bool X86Machine::condition(int cc) const {
  bool v = false;
  switch (cc >> 1) {
    case 0:
      v = of_;
      break;
    case 1:
      v = cf_;
      break;
    case 2:
      v = zf_;
      break;
    case 3:
      v = cf_ || zf_;
      break;
    case 4:
      v = sf_;
      break;
    case 5:
      v = pf_;
      break;
    case 6:
      v = sf_ != of_;
      break;
    case 7:
      v = zf_ || sf_ != of_;
      break;
  }
  return (cc & 1) ? !v : v;
}

X86Machine::Step X86Machine::execute(const X86Instruction& in) {
  // Branch offsets count from the following instruction, so eip_ moves there first and a taken
  // branch then overwrites it.
  const uint32_t next = eip_ + in.length;
  eip_ = next;
  const uint16_t op = in.opcode;
  const int width = (op & 1) ? 32 : 8;  // the low opcode bit picks 8 or 32 bits in most forms
  uint32_t a = 0, b = 0;

  // add/or/adc/sbb/and/sub/xor/cmp in their six encodings.
  if (op < 0x40) {
    const int aluOp = op >> 3;
    switch (op & 7) {
      case 0:
      case 1:  // r/m, r
        if (!readRm(in, width, a)) return Step::Fault;
        // alu sets the flags before the write, so if the write faults the flags have already
        // changed. Operation 7 compares only, and its result is dropped.
        b = alu(aluOp, a, reg(in.reg, width), width);
        if (aluOp != 7 && !writeRm(in, width, b)) return Step::Fault;
        return Step::Next;
      case 2:
      case 3:  // r, r/m
        if (!readRm(in, width, b)) return Step::Fault;
        // The register is the left operand in this direction, which matters for the subtractions
        // and the compare.
        a = alu(aluOp, reg(in.reg, width), b, width);
        if (aluOp != 7) setReg(in.reg, width, a);
        return Step::Next;
      default: {  // al/eax, imm
        a = alu(aluOp, reg(0, width), in.imm, width);
        if (aluOp != 7) setReg(0, width, a);
        return Step::Next;
      }
    }
  }
  if (op >= 0x40 && op <= 0x4F) {  // inc/dec r32: the carry stays
    // alu overwrites the carry, so it is saved around the call.
    const bool carry = cf_;
    r_[op & 7] = alu(op < 0x48 ? 0 : 5, r_[op & 7], 1, 32);
    cf_ = carry;
    return Step::Next;
  }
  if (op >= 0x50 && op <= 0x57) return push(r_[op & 7]) ? Step::Next : Step::Fault;
  if (op >= 0x58 && op <= 0x5F) {
    if (!pop(a)) return Step::Fault;
    // Written after pop has raised esp, so popping into esp itself leaves the loaded value there.
    r_[op & 7] = a;
    return Step::Next;
  }
  if (op >= 0x70 && op <= 0x7F) {
    // Short offsets arrive sign-extended and the sum wraps: next 0x1002 plus 0xFFFFFFFE jumps to
    // 0x1000.
    if (condition(op & 0xF)) eip_ = next + in.imm;
    return Step::Next;
  }
  if (op >= 0x0F80 && op <= 0x0F8F) {
    if (condition(op & 0xF)) eip_ = next + in.imm;
    return Step::Next;
  }
  // The low opcode bit belongs to the condition here, so the width is fixed at 8 instead of taken
  // from width.
  if (op >= 0x0F90 && op <= 0x0F9F)
    return writeRm(in, 8, condition(op & 0xF) ? 1 : 0) ? Step::Next : Step::Fault;
  if (op >= 0x0F40 && op <= 0x0F4F) {  // cmovcc reads its source whatever the condition
    if (!readRm(in, 32, b)) return Step::Fault;
    if (condition(op & 0xF)) r_[in.reg] = b;
    return Step::Next;
  }
  if (op >= 0x91 && op <= 0x97) {
    std::swap(r_[0], r_[op & 7]);
    return Step::Next;
  }
  if (op >= 0xB0 && op <= 0xB7) {
    setReg(op & 7, 8, in.imm);
    return Step::Next;
  }
  if (op >= 0xB8 && op <= 0xBF) {
    r_[op & 7] = in.imm;
    return Step::Next;
  }

  switch (op) {
    case 0x68:
    case 0x6A:
      return push(in.imm) ? Step::Next : Step::Fault;
    case 0x69:
    case 0x6B:
    case 0x0FAF: {  // imul r32, r/m32 [, imm]
      if (!readRm(in, 32, a)) return Step::Fault;
      b = op == 0x0FAF ? r_[in.reg] : in.imm;
      const int64_t full = int64_t(int32_t(a)) * int32_t(b);
      const uint32_t low = uint32_t(full);
      // Carry and overflow tell that the signed product does not fit 32 bits: 0x10000 * 0x10000 is
      // 2^32, its low half is 0, and both are set.
      cf_ = of_ = full != int64_t(int32_t(low));
      setResultFlags(low, 32);
      r_[in.reg] = low;
      return Step::Next;
    }
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x83: {
      const int bits = op == 0x80 || op == 0x82 ? 8 : 32;
      if (!readRm(in, bits, a)) return Step::Fault;
      b = alu(in.reg, a, in.imm, bits);
      if (in.reg != 7 && !writeRm(in, bits, b)) return Step::Fault;
      return Step::Next;
    }
    case 0x84:
    case 0x85:
      if (!readRm(in, width, a)) return Step::Fault;
      alu(4, a, reg(in.reg, width), width);
      return Step::Next;
    case 0x86:
    case 0x87:
      if (!readRm(in, width, a)) return Step::Fault;
      // Memory is written before the register, so a fault leaves the register intact, and an
      // address that uses this register is the same for the read and the write.
      if (!writeRm(in, width, reg(in.reg, width))) return Step::Fault;
      setReg(in.reg, width, a);
      return Step::Next;
    case 0x88:
    case 0x89:
      return writeRm(in, width, reg(in.reg, width)) ? Step::Next : Step::Fault;
    case 0x8A:
    case 0x8B:
      if (!readRm(in, width, a)) return Step::Fault;
      setReg(in.reg, width, a);
      return Step::Next;
    case 0x8D:
      r_[in.reg] = address(in);
      return Step::Next;
    case 0x90:
      return Step::Next;
    case 0x98:
      r_[0] = signExtend(r_[0], 16);
      return Step::Next;
    case 0x99:
      r_[2] = (r_[0] & 0x80000000u) ? 0xFFFFFFFFu : 0;
      return Step::Next;
    case 0xA0:
    case 0xA1:
      // These forms have no ModRM byte; the decoder delivers the direct address in imm.
      if (!load(in.imm, width, a)) return Step::Fault;
      setReg(0, width, a);
      return Step::Next;
    case 0xA2:
    case 0xA3:
      return store(in.imm, width, reg(0, width)) ? Step::Next : Step::Fault;
    case 0xA8:
    case 0xA9:
      alu(4, reg(0, width), in.imm, width);
      return Step::Next;
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
      // The count is the immediate, 1, or the low byte of ecx (register 1).
      const uint32_t count = op <= 0xC1 ? in.imm : op <= 0xD1 ? 1 : reg(1, 8);
      if (!readRm(in, width, a)) return Step::Fault;
      // The operand is written back even for a count of zero, so memory that cannot be written
      // faults regardless of the count.
      return writeRm(in, width, shift(in.reg, a, count, width)) ? Step::Next : Step::Fault;
    }
    case 0xC2:
    case 0xC3:
      if (!pop(a)) return Step::Fault;
      // The extra bytes are released only after the return address has been popped from the old
      // top of the stack.
      if (op == 0xC2) r_[kEsp] += in.imm;
      eip_ = a;
      return Step::Next;
    case 0xC6:
    case 0xC7:
      return writeRm(in, width, in.imm) ? Step::Next : Step::Fault;
    case 0xC9:
      // esp must take the value of ebp before the pop, because the saved ebp lies where ebp
      // points.
      r_[kEsp] = r_[kEbp];
      if (!pop(a)) return Step::Fault;
      r_[kEbp] = a;
      return Step::Next;
    case 0xE2:  // loop: ecx counts down first, no flag changes
      r_[1] -= 1;
      if (r_[1] != 0) eip_ = next + in.imm;
      return Step::Next;
    case 0xE3:
      if (r_[1] == 0) eip_ = next + in.imm;
      return Step::Next;
    case 0xE8:
      // The return address goes on the stack before eip_ moves, so a refused push never reaches
      // the target.
      if (!push(next)) return Step::Fault;
      eip_ = next + in.imm;
      return Step::Next;
    case 0xE9:
    case 0xEB:
      eip_ = next + in.imm;
      return Step::Next;
    case 0xF5:
      cf_ = !cf_;
      return Step::Next;
    case 0xF8:
      cf_ = false;
      return Step::Next;
    case 0xF9:
      cf_ = true;
      return Step::Next;
    case 0xF6:
    case 0xF7: {
      if (!readRm(in, width, a)) return Step::Fault;
      switch (in.reg) {
        case 0:
          alu(4, a, in.imm, width);
          return Step::Next;
        case 2:
          // The complement may carry set bits above an 8-bit operand; the write cuts them off. No
          // flag changes.
          return writeRm(in, width, ~a) ? Step::Next : Step::Fault;
        case 3: {
          const uint32_t mask = maskOf(width);
          b = (0u - a) & mask;
          if (!writeRm(in, width, b)) return Step::Fault;
          cf_ = (a & mask) != 0;
          // Only the most negative value overflows, since it is its own negation: 0x80 at 8 bits.
          // The flags are set after the write, so a fault there leaves them alone.
          of_ = (a & mask) == signOf(width);
          setResultFlags(b, width);
          return Step::Next;
        }
        case 4:  // mul: flags from the low half, as Unicorn sets them
          if (width == 8) {
            const uint32_t product = reg(0, 8) * a;
            // The 16-bit product fills the low half of eax and the upper half stays. 255 * 255 is
            // 0xFE01, so it cannot spill over.
            setReg(0, 32, (r_[0] & ~0xFFFFu) | product);
            cf_ = of_ = (product & 0xFF00) != 0;
            setResultFlags(product, 8);
          } else {
            const uint64_t product = uint64_t(r_[0]) * a;
            r_[0] = uint32_t(product);
            r_[2] = uint32_t(product >> 32);
            cf_ = of_ = r_[2] != 0;
            setResultFlags(r_[0], 32);
          }
          return Step::Next;
        default:  // 5: imul
          if (width == 8) {
            const int32_t product = int32_t(int8_t(reg(0, 8))) * int32_t(int8_t(a));
            setReg(0, 32, (r_[0] & ~0xFFFFu) | (uint32_t(product) & 0xFFFF));
            // Set when the product does not fit a signed byte: 16 * 8 = 128 reads back as -128
            // from its low byte.
            cf_ = of_ = product != int32_t(int8_t(product));
            setResultFlags(uint32_t(product), 8);
          } else {
            const int64_t product = int64_t(int32_t(r_[0])) * int32_t(a);
            r_[0] = uint32_t(product);
            r_[2] = uint32_t(uint64_t(product) >> 32);
            cf_ = of_ = product != int64_t(int32_t(r_[0]));
            setResultFlags(r_[0], 32);
          }
          return Step::Next;
      }
    }
    case 0xFE:
    case 0xFF: {
      if (!readRm(in, width, a)) return Step::Fault;
      switch (in.reg) {
        case 0:
        case 1: {
          const bool carry = cf_;
          b = alu(in.reg == 0 ? 0 : 5, a, 1, width);
          cf_ = carry;
          return writeRm(in, width, b) ? Step::Next : Step::Fault;
        }
        case 2:
          // The target was read into a before the push, so an operand addressed through esp uses
          // the old esp. The decoder allows this member and those below only for 0xFF, so a is a
          // full 32 bits.
          if (!push(next)) return Step::Fault;
          eip_ = a;
          return Step::Next;
        case 4:
          eip_ = a;
          return Step::Next;
        default:
          return push(a) ? Step::Next : Step::Fault;  // 6: push r/m32
      }
    }
    case 0x0FB6:
    case 0x0FB7:
    case 0x0FBE:
    case 0x0FBF: {
      // The low opcode bit selects a 16-bit or 8-bit source here, and bit 3 separates the
      // sign-extending pair from the zero-extending one.
      const int bits = (op & 1) ? 16 : 8;
      if (!readRm(in, bits, a)) return Step::Fault;
      r_[in.reg] = (op & 8) ? signExtend(a, bits) : a;
      return Step::Next;
    }
    default:
      return Step::Invalid;  // the decoder lets nothing else through
  }
}

}  // namespace tw
