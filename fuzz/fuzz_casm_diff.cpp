// The interpreter against Unicorn on random modules: the same module text and parameters run on
// both engines, which must agree on success and, when the routine returns, on every parameter,
// register and condition flag. The only allowed difference: the interpreter refuses an
// instruction form it does not run (Unicorn may run it).
//
// Input: one byte (bit 0: code made from instruction forms rather than raw bytes; the rest: the
// parameter count, 0 to 4), then each parameter (a flag byte: text of up to 64 bytes or a 32-bit
// integer), then the code or the choices that make it.
#include <string>

#include "archives/casm.h"
#include "archives/x86_unicorn_engine.h"
#include "fuzz_support.h"
#include "x86_program.h"

using namespace tw;

namespace {

std::string toHex(const Bytes& code) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : code) out += digits[b >> 4], out += digits[b & 15];
  return out;
}

}  // namespace

TW_FUZZ_TARGET(casm_diff) {
  fuzz::Input in(data, size);
  const uint8_t head = in.u8();
  const bool generated = head & 1;
  const int count = (head >> 1) % 5;
  std::vector<CCAsm::Param> params;
  for (int k = 0; k < count; ++k) {
    if (in.flag())
      params.emplace_back(in.text(64));
    else
      params.emplace_back(int32_t(in.u32()));
  }
  Bytes code;
  if (generated) {
    // esi and edi take the first two arguments: pointers to what the routine was given.
    code = {0x8B, 0x74, 0x24, 0x04, 0x8B, 0x7C, 0x24, 0x08};
    const int instructions = 1 + in.u8() % 48;
    auto choose = [&](uint32_t n) -> uint32_t {
      if (n == 0) return 0;
      return (n <= 256 ? in.u8() : in.u32()) % n;
    };
    Bytes body = fuzz::makeX86Program(choose, instructions);
    code.insert(code.end(), body.begin(), body.end());
    code.push_back(0xC3);
  } else {
    ByteSpan rest = in.rest();
    code.assign(rest.begin(), rest.begin() + std::ptrdiff_t(std::min<size_t>(rest.size(), 512)));
  }
  if (code.empty()) return 0;
  const std::string text = ".req " + std::to_string(count) + "\r\n.data " + toHex(code) + "\r\n";

  CCAsm mine(makeX86Interpreter), reference(makeX86Unicorn);
  TW_FUZZ_CHECK(mine.loadFromText(text, "fuzz"));
  TW_FUZZ_CHECK(reference.loadFromText(text, "fuzz"));
  mine.setInstructionLimit(20000);
  reference.setInstructionLimit(20000);
  for (int round = 0; round < 2; ++round) {  // a second call must not see the first one
    auto a = params, b = params;
    // The reference runs only what the interpreter runs: a form the interpreter refuses has
    // nothing to compare, and some of them (port output in a loop) abort inside Unicorn's code
    // generator instead of returning an error.
    const bool okMine = mine.Execute(a);
    if (mine.lastStop() == X86Stop::Unsupported) return 0;
    const bool okReference = reference.Execute(b);
    if (okMine != okReference) {
      std::fprintf(stderr, "interpreter %s, Unicorn %s\n",
                   std::string(x86StopName(mine.lastStop())).c_str(),
                   std::string(x86StopName(reference.lastStop())).c_str());
    }
    TW_FUZZ_CHECK(okMine == okReference);
    if (!okMine) {
      TW_FUZZ_CHECK(a == params && b == params);
      continue;
    }
    TW_FUZZ_CHECK(a == b);
    const X86Registers ra = mine.engine()->registers(), rb = reference.engine()->registers();
    TW_FUZZ_CHECK(ra.gpr == rb.gpr);
    TW_FUZZ_CHECK((ra.eflags & kX86ConditionFlags) == (rb.eflags & kX86ConditionFlags));
  }
  return 0;
}
