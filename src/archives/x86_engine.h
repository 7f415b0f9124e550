#pragma once
// The machine a module's routine runs on: a 32-bit x86 CPU that sees only the memory areas it is
// handed. Two engines implement it: our own interpreter (the one the program uses on every
// system) and, in tests, fuzz targets and benchmarks on Linux, Unicorn as the reference that the
// interpreter is held equal to.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_reader.h"

namespace tw {

enum class X86Access : uint8_t {
  ReadExecute,  // code: readable and runnable, never writable
  ReadWrite,    // data: never runnable
};

enum class X86Stop : uint8_t {
  Returned,     // reached the stop address
  Fault,        // touched memory outside its areas or against their access, or ran an
                // instruction the CPU itself refuses (invalid form, interrupt, halt)
  Unsupported,  // an instruction outside the forms the engine runs (interpreter only)
  OverBudget,   // ran more code bytes than it was allowed
};

std::string_view x86StopName(X86Stop stop);

struct X86RunResult {
  X86Stop stop = X86Stop::Fault;
  uint32_t eip = 0;    // where it stopped
  std::string detail;  // for the trace
};

// eax, ecx, edx, ebx, esp, ebp, esi, edi (the CPU's own register numbering), then eflags.
struct X86Registers {
  std::array<uint32_t, 8> gpr{};
  uint32_t eflags = 0;
  bool operator==(const X86Registers&) const = default;
};

// The status flags a conditional instruction can read (carry, parity, zero, sign, overflow).
// The auxiliary carry is left out: no instruction the interpreter runs reads it.
constexpr uint32_t kX86ConditionFlags = 0x0001 | 0x0004 | 0x0040 | 0x0080 | 0x0800;

class X86Engine {
 public:
  virtual ~X86Engine() = default;
  virtual std::string_view name() const = 0;
  // Adds the zero-filled area [base, base + size); base and size are multiples of 4 KiB and the
  // area must not overlap another. False when it cannot.
  [[nodiscard]] virtual bool map(uint32_t base, uint32_t size, X86Access access) = 0;
  // Removes the area mapped exactly as [base, base + size).
  [[nodiscard]] virtual bool unmap(uint32_t base, uint32_t size) = 0;
  // Host access to mapped memory, whatever its access: false unless all bytes lie in one area.
  [[nodiscard]] virtual bool write(uint32_t address, ByteSpan bytes) = 0;
  [[nodiscard]] virtual bool read(uint32_t address, std::span<uint8_t> out) const = 0;
  // Runs from entry with every register zero but esp, and eflags 0x202, until eip reaches stopAt,
  // something faults, or the instructions run add up to more than budget code bytes (every
  // instruction is at least one byte, so this also bounds their number).
  [[nodiscard]] virtual X86RunResult run(uint32_t entry, uint32_t esp, uint32_t stopAt,
                                         uint64_t budget) = 0;
  // The registers as the last run left them.
  virtual X86Registers registers() const = 0;
};

using X86EngineFactory = std::unique_ptr<X86Engine> (*)();

// Our own interpreter (x86_machine.h): portable C++, no host code is ever run.
std::unique_ptr<X86Engine> makeX86Interpreter();

}  // namespace tw
