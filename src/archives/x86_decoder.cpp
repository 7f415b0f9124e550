#include "archives/x86_decoder.h"

namespace tw {

namespace {

enum class Imm : uint8_t { None, S8, U8, U16, U32 };

struct Form {
  bool supported = false;
  bool modrm = false;
  Imm imm = Imm::None;
};

constexpr Form no() {
  return {};
}
constexpr Form yes(bool modrm, Imm imm = Imm::None) {
  return {true, modrm, imm};
}

// The one-byte opcodes the interpreter runs.
Form oneByteForm(uint8_t op) {
  // add, or, adc, sbb, and, sub, xor, cmp: r/m,r and r,r/m (8 and 32 bits), al/eax,imm.
  if (op < 0x40 && (op & 7) < 6) {
    switch (op & 7) {
      case 4:
        return yes(false, Imm::U8);
      case 5:
        return yes(false, Imm::U32);
      default:
        return yes(true);
    }
  }
  if (op >= 0x40 && op <= 0x5F) return yes(false);            // inc, dec, push, pop r32
  if (op >= 0x70 && op <= 0x7F) return yes(false, Imm::S8);   // jcc rel8
  if (op >= 0x91 && op <= 0x97) return yes(false);            // xchg eax, r32
  if (op >= 0xB0 && op <= 0xB7) return yes(false, Imm::U8);   // mov r8, imm8
  if (op >= 0xB8 && op <= 0xBF) return yes(false, Imm::U32);  // mov r32, imm32
  switch (op) {
    case 0x68:
      return yes(false, Imm::U32);  // push imm32
    case 0x69:
      return yes(true, Imm::U32);  // imul r32, r/m32, imm32
    case 0x6A:
      return yes(false, Imm::S8);  // push imm8
    case 0x6B:
      return yes(true, Imm::S8);  // imul r32, r/m32, imm8
    case 0x80:
    case 0x82:
      return yes(true, Imm::U8);  // group 1, r/m8, imm8
    case 0x81:
      return yes(true, Imm::U32);  // group 1, r/m32, imm32
    case 0x83:
      return yes(true, Imm::S8);  // group 1, r/m32, imm8
    case 0x84:
    case 0x85:  // test
    case 0x86:
    case 0x87:  // xchg
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B:  // mov
    case 0x8D:
      return yes(true);  // lea
    case 0x90:           // nop
    case 0x98:           // cwde
    case 0x99:           // cdq
    case 0xC3:           // ret
    case 0xC9:           // leave
    case 0xF5:           // cmc
    case 0xF8:           // clc
    case 0xF9:
      return yes(false);  // stc
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3:
      return yes(false, Imm::U32);  // mov with a direct address
    case 0xA8:
      return yes(false, Imm::U8);  // test al, imm8
    case 0xA9:
      return yes(false, Imm::U32);  // test eax, imm32
    case 0xC0:
      return yes(true, Imm::U8);  // shift group, r/m8, imm8
    case 0xC1:
      return yes(true, Imm::U8);  // shift group, r/m32, imm8
    case 0xC2:
      return yes(false, Imm::U16);  // ret imm16
    case 0xC6:
      return yes(true, Imm::U8);  // mov r/m8, imm8
    case 0xC7:
      return yes(true, Imm::U32);  // mov r/m32, imm32
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return yes(true);  // shift group by 1 or cl
    // loope and loopne (E1, E0) are left out: Unicorn loses the flags after them when ecx
    // reaches zero, so the interpreter could not be checked against it, and no module needs them.
    case 0xE2:
    case 0xE3:
    case 0xEB:
      return yes(false, Imm::S8);  // loop, jecxz, jmp rel8
    case 0xE8:
    case 0xE9:
      return yes(false, Imm::U32);  // call, jmp rel32
    case 0xF6:
      return yes(true);  // group 3, r/m8 (test takes an imm8, added below)
    case 0xF7:
      return yes(true);  // group 3, r/m32 (test takes an imm32, added below)
    case 0xFE:
    case 0xFF:
      return yes(true);  // inc, dec, call, jmp, push r/m
    default:
      return no();
  }
}

// The two-byte opcodes (after 0x0F) the interpreter runs.
Form twoByteForm(uint8_t op) {
  if (op >= 0x40 && op <= 0x4F) return yes(true);             // cmovcc
  if (op >= 0x80 && op <= 0x8F) return yes(false, Imm::U32);  // jcc rel32
  if (op >= 0x90 && op <= 0x9F) return yes(true);             // setcc r/m8
  switch (op) {
    case 0xAF:  // imul r32, r/m32
    case 0xB6:
    case 0xB7:  // movzx
    case 0xBE:
    case 0xBF:
      return yes(true);  // movsx
    default:
      return no();
  }
}

// Members of the instruction groups the interpreter runs, by the ModRM reg field.
bool groupMemberSupported(uint16_t opcode, uint8_t reg) {
  switch (opcode) {
    case 0xC0:
    case 0xC1:
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3:
      return reg == 0 || reg == 1 || reg == 4 || reg == 5 || reg == 7;  // rol ror shl shr sar
    case 0xC6:
    case 0xC7:
      return reg == 0;
    case 0xF6:
    case 0xF7:
      return reg == 0 || (reg >= 2 && reg <= 5);  // test, not, neg, mul, imul
    case 0xFE:
      return reg <= 1;  // inc, dec
    case 0xFF:
      return reg <= 2 || reg == 4 || reg == 6;  // inc dec call jmp push
    default:
      return true;
  }
}

class Fetcher {
 public:
  Fetcher(X86Memory& memory, uint32_t eip) : memory_(memory), eip_(eip) {}
  bool byte(uint8_t& v) {
    const uint8_t* p = memory_.forFetch(eip_ + used_, 1);
    if (!p) return false;
    v = *p;
    ++used_;
    return true;
  }
  bool le(uint32_t& v, int bytes) {
    v = 0;
    for (int i = 0; i < bytes; ++i) {
      uint8_t b;
      if (!byte(b)) return false;
      v |= uint32_t(b) << (8 * i);
    }
    return true;
  }
  uint8_t used() const { return used_; }

 private:
  X86Memory& memory_;
  uint32_t eip_;
  uint8_t used_ = 0;
};

}  // namespace

X86Decode decodeX86(X86Memory& memory, uint32_t eip, X86Instruction& out) {
  out = X86Instruction{};
  Fetcher in(memory, eip);
  uint8_t first;
  if (!in.byte(first)) return X86Decode::Fault;
  Form form;
  if (first == 0x0F) {
    uint8_t second;
    if (!in.byte(second)) return X86Decode::Fault;
    out.opcode = uint16_t(0x0F00 | second);
    form = twoByteForm(second);
  } else {
    out.opcode = first;
    form = oneByteForm(first);
  }
  if (!form.supported) return X86Decode::Unsupported;

  if (form.modrm) {
    uint8_t modrm;
    if (!in.byte(modrm)) return X86Decode::Fault;
    out.hasModrm = true;
    out.mod = modrm >> 6;
    out.reg = (modrm >> 3) & 7;
    out.rm = modrm & 7;
    if (!groupMemberSupported(out.opcode, out.reg)) return X86Decode::Unsupported;
    if (out.mod != 3) {
      int dispBytes = out.mod == 1 ? 1 : out.mod == 2 ? 4 : 0;
      if (out.rm == 4) {
        uint8_t sib;
        if (!in.byte(sib)) return X86Decode::Fault;
        out.scale = uint8_t(1u << (sib >> 6));
        uint8_t index = (sib >> 3) & 7, base = sib & 7;
        if (index != 4) out.index = int8_t(index);
        if (base == 5 && out.mod == 0)
          dispBytes = 4;
        else
          out.base = int8_t(base);
      } else if (out.rm == 5 && out.mod == 0) {
        dispBytes = 4;
      } else {
        out.base = int8_t(out.rm);
      }
      if (!in.le(out.disp, dispBytes)) return X86Decode::Fault;
      if (dispBytes == 1) out.disp = uint32_t(int32_t(int8_t(out.disp)));
    } else if (out.opcode == 0x8D) {
      return X86Decode::Invalid;  // lea of a register
    }
  }

  Imm imm = form.imm;
  if ((out.opcode == 0xF6 || out.opcode == 0xF7) && out.reg == 0)
    imm = out.opcode == 0xF6 ? Imm::U8 : Imm::U32;  // test r/m, imm
  switch (imm) {
    case Imm::None:
      break;
    case Imm::S8:
      if (!in.le(out.imm, 1)) return X86Decode::Fault;
      out.imm = uint32_t(int32_t(int8_t(out.imm)));
      break;
    case Imm::U8:
      if (!in.le(out.imm, 1)) return X86Decode::Fault;
      break;
    case Imm::U16:
      if (!in.le(out.imm, 2)) return X86Decode::Fault;
      break;
    case Imm::U32:
      if (!in.le(out.imm, 4)) return X86Decode::Fault;
      break;
  }
  // ret imm16 removing 32 KiB or more: the CPU reads the count unsigned, Unicorn signed, so the
  // two cannot be held equal there; no routine removes that much.
  if (out.opcode == 0xC2 && out.imm >= 0x8000) return X86Decode::Unsupported;
  out.length = in.used();
  return X86Decode::Ok;
}

}  // namespace tw
