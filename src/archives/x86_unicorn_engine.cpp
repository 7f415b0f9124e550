/*
 * Runs guest code on the Unicorn CPU emulator behind the X86Engine interface. Mapping and host
 * memory access pass straight to Unicorn, which keeps the memory and registers between calls. A
 * run loads the starting registers, clears the stop flags and starts emulation; two hooks can halt
 * it early and record why in those flags. After Unicorn returns, run combines the flags, its error
 * code and the final eip into one X86Stop.
 */
#include "archives/x86_unicorn_engine.h"

#include <unicorn/unicorn.h>

namespace tw {

namespace {

class UnicornEngine final : public X86Engine {
 public:
  // A failed open or hook leaves uc_ null, and the other methods then report failure or zeros
  // instead of calling Unicorn. Both hooks get the range 1 to 0, which Unicorn takes as all
  // addresses because the start lies above the end.
  UnicornEngine() {
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc_) != UC_ERR_OK) {
      uc_ = nullptr;
      return;
    }
    // Interrupts and the instruction bound stop the run from inside.
    bool hooked = uc_hook_add(uc_, &interruptHook_, UC_HOOK_INTR,
                              reinterpret_cast<void*>(&onInterrupt), this, 1, 0) == UC_ERR_OK &&
                  uc_hook_add(uc_, &blockHook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock),
                              this, 1, 0) == UC_ERR_OK;
    if (!hooked) {
      uc_close(uc_);
      uc_ = nullptr;
    }
  }
  ~UnicornEngine() override {
    if (uc_) uc_close(uc_);
  }
  // The hooks hold this object's address and the destructor closes uc_, so a copy would share the
  // handle and close it twice.
  UnicornEngine(const UnicornEngine&) = delete;
  UnicornEngine& operator=(const UnicornEngine&) = delete;

  std::string_view name() const override { return "unicorn"; }

  bool map(uint32_t base, uint32_t size, X86Access access) override {
    const uint32_t perms = access == X86Access::ReadExecute ? UC_PROT_READ | UC_PROT_EXEC
                                                            : UC_PROT_READ | UC_PROT_WRITE;
    return uc_ && uc_mem_map(uc_, base, size, perms) == UC_ERR_OK;
  }
  bool unmap(uint32_t base, uint32_t size) override {
    return uc_ && uc_mem_unmap(uc_, base, size) == UC_ERR_OK;
  }
  bool write(uint32_t address, ByteSpan bytes) override {
    return uc_ && uc_mem_write(uc_, address, bytes.data(), bytes.size()) == UC_ERR_OK;
  }
  bool read(uint32_t address, std::span<uint8_t> out) const override {
    return uc_ && uc_mem_read(uc_, address, out.data(), out.size()) == UC_ERR_OK;
  }

  X86RunResult run(uint32_t entry, uint32_t esp, uint32_t stopAt, uint64_t budget) override {
    if (!uc_) return {X86Stop::Fault, entry, "Unicorn could not be opened"};
    std::array<int, 10> ids = {UC_X86_REG_EAX,    UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                               UC_X86_REG_ESP,    UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI,
                               UC_X86_REG_EFLAGS, UC_X86_REG_EIP};
    std::array<uint32_t, 10> values = {0, 0, 0, 0, esp, 0, 0, 0, 0x202, entry};
    std::array<void*, 10> pointers{};
    for (size_t i = 0; i < ids.size(); ++i) pointers[i] = &values[i];
    if (uc_reg_write_batch(uc_, ids.data(), pointers.data(), int(ids.size())) != UC_ERR_OK)
      return {X86Stop::Fault, entry, "cannot set the registers"};
    interrupted_ = false;
    overBudget_ = false;
    executed_ = 0;
    budget_ = budget;
    // The two zeros switch off Unicorn's own time and instruction limits; onBlock enforces the
    // budget instead.
    const uc_err err = uc_emu_start(uc_, entry, stopAt, 0, 0);
    uint32_t eip = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &eip);
    // The hook flags are needed because a run halted by uc_emu_stop can still return UC_ERR_OK.
    // The last check catches runs that end without an error or a flag but short of stopAt, as
    // after a halt.
    if (overBudget_) return {X86Stop::OverBudget, eip, "instruction limit reached"};
    if (err != UC_ERR_OK) return {X86Stop::Fault, eip, uc_strerror(err)};
    if (interrupted_) return {X86Stop::Fault, eip, "interrupt"};
    if (eip != stopAt) return {X86Stop::Fault, eip, "stopped before its return"};
    return {X86Stop::Returned, eip, {}};
  }

  X86Registers registers() const override {
    X86Registers out;
    std::array<int, 9> ids = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX,
                              UC_X86_REG_EBX, UC_X86_REG_ESP, UC_X86_REG_EBP,
                              UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EFLAGS};
    for (size_t i = 0; i < ids.size(); ++i) {
      uint32_t v = 0;
      if (uc_) uc_reg_read(uc_, ids[i], &v);
      if (i < 8)
        out.gpr[i] = v;
      else
        out.eflags = v;
    }
    return out;
  }

 private:
  static void onInterrupt(uc_engine* engine, uint32_t, void* user) {
    static_cast<UnicornEngine*>(user)->interrupted_ = true;
    uc_emu_stop(engine);
  }
  // Code bytes run so far, counted per translated block as it starts: never fewer than the
  // instructions, and almost free.
  static void onBlock(uc_engine* engine, uint64_t, uint32_t size, void* user) {
    auto* self = static_cast<UnicornEngine*>(user);
    self->executed_ += size;
    // This happens as the block starts, before its code runs: with a budget of 10, a second 6-byte
    // block brings the count to 12 and is stopped.
    if (self->executed_ > self->budget_) {
      self->overBudget_ = true;
      uc_emu_stop(engine);
    }
  }

  uc_engine* uc_ = nullptr;
  uc_hook interruptHook_{};
  uc_hook blockHook_{};
  bool interrupted_ = false;
  bool overBudget_ = false;
  uint64_t executed_ = 0;
  uint64_t budget_ = 0;
};

}  // namespace

std::unique_ptr<X86Engine> makeX86Unicorn() {
  return std::make_unique<UnicornEngine>();
}

}  // namespace tw
