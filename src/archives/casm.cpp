#include "archives/casm.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "archives/casm_resources.h"
#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

namespace {

// What the emulated routine sees. Every region is surrounded by unmapped space, so a routine
// that runs off the end of what it was given faults instead of reading something else.
constexpr uint64_t kPage = 0x1000;
constexpr uint64_t kStackBase = 0x00100000;  // stack: [kStackBase, kStackBase + kStackSize)
constexpr uint64_t kStackSize = 0x4000;
constexpr uint64_t kReturnBase = 0x00200000;  // one page whose first byte is the return address
constexpr uint64_t kCodeBase = 0x00400000;
constexpr uint64_t kCodeMaxSize = 0x00800000;
// Parameter k lives at the very end of the window ending at (k + 1) * kSlotStride, so the byte
// after its last one is unmapped; windows are far apart.
constexpr uint64_t kSlotStride = 0x10000000;
constexpr uint64_t kSlotMaxSize = 0x08000000;
constexpr int kMaxParams = 4;

constexpr const char* kNoOpCode = "90C3";

uint64_t pageRound(uint64_t n) { return (n + kPage - 1) / kPage * kPage; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number at the start of a line, as a Basic-style Val() reads it (sign, digits, fraction,
// exponent), rounded half to even and held within 32 bits; 0 when the line starts otherwise.
int32_t leadingNumber(std::string_view s) {
  size_t i = 0;
  std::string text;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) text += s[i++];
  size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    text += s[i++];
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') text += s[i++], ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    std::string exponent = "e";
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    size_t expDigits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && expDigits < 6) exponent += s[j++], ++expDigits;
    if (expDigits) text += exponent;
  }
  double v = std::strtod(text.c_str(), nullptr);
  v = std::nearbyint(v);  // the default rounding mode rounds ties to even
  if (!(v > -2147483648.0)) return INT32_MIN;  // also catches NaN
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

}  // namespace

std::optional<ByteSpan> findCaResource(std::string_view name) {
  struct Resource {
    std::string_view name;
    const unsigned char* data;
    size_t size;
  };
  static const std::array<Resource, 1> kResources = {{
      {"FATHASH.CA", resources::kFathashCa, resources::kFathashCaSize},
  }};
  for (const auto& r : kResources)
    if (equalsNoCase(r.name, name)) return ByteSpan(r.data, r.size);
  return std::nullopt;
}

// One emulator per module, made when the module loads: the code is mapped once (read and
// execute only, so no call can change what the next one runs); each call rewrites the stack,
// the registers and its parameter windows.
struct CCAsm::Emulator {
  uc_engine* uc = nullptr;
  uc_hook interruptHook{};
  uc_hook blockHook{};
  bool interrupted = false;
  // Code bytes run so far in this call, counted per translated block as it starts. Every
  // instruction is at least one byte, so this bounds the instruction count from above; counting
  // blocks rather than single instructions keeps the bound almost free.
  uint64_t executed = 0;
  uint64_t budget = 0;
  bool overBudget = false;
  std::array<uint64_t, kMaxParams> slotSize{};  // bytes mapped for each parameter window
  Bytes scratch;

  ~Emulator() {
    if (uc) uc_close(uc);
  }

  static void onInterrupt(uc_engine* engine, uint32_t, void* user) {
    static_cast<Emulator*>(user)->interrupted = true;
    uc_emu_stop(engine);
  }

  static void onBlock(uc_engine* engine, uint64_t, uint32_t size, void* user) {
    auto* self = static_cast<Emulator*>(user);
    self->executed += size;
    if (self->executed > self->budget) {
      self->overBudget = true;
      uc_emu_stop(engine);
    }
  }

  bool open(const Bytes& code) {
    if (uc_open(UC_ARCH_X86, UC_MODE_32, &uc) != UC_ERR_OK) {
      uc = nullptr;
      return false;
    }
    uint64_t codeSize = pageRound(std::max<uint64_t>(code.size(), 1));
    if (codeSize > kCodeMaxSize) return false;
    const uint8_t hlt = 0xF4;
    bool ok = uc_mem_map(uc, kCodeBase, codeSize, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK &&
              uc_mem_map(uc, kStackBase, kStackSize, UC_PROT_READ | UC_PROT_WRITE) == UC_ERR_OK &&
              uc_mem_map(uc, kReturnBase, kPage, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK &&
              uc_mem_write(uc, kCodeBase, code.data(), code.size()) == UC_ERR_OK &&
              uc_mem_write(uc, kReturnBase, &hlt, 1) == UC_ERR_OK &&
              uc_hook_add(uc, &interruptHook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1,
                          0) == UC_ERR_OK &&
              uc_hook_add(uc, &blockHook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0) ==
                  UC_ERR_OK;
    return ok;
  }

  static uint64_t slotEnd(int k) { return kSlotStride * uint64_t(k + 1); }

  // Maps parameter window k with room for n bytes (whole pages) and fills it: zeros, then the
  // bytes at its very end. Returns the guest address of the bytes.
  std::optional<uint32_t> place(int k, ByteSpan bytes) {
    uint64_t need = pageRound(std::max<uint64_t>(bytes.size(), 1));
    if (need > kSlotMaxSize) return std::nullopt;
    auto& mapped = slotSize[size_t(k)];
    if (mapped != need) {
      if (mapped && uc_mem_unmap(uc, slotEnd(k) - mapped, mapped) != UC_ERR_OK) return std::nullopt;
      mapped = 0;
      if (uc_mem_map(uc, slotEnd(k) - need, need, UC_PROT_READ | UC_PROT_WRITE) != UC_ERR_OK) return std::nullopt;
      mapped = need;
    }
    scratch.assign(need - bytes.size(), 0);
    scratch.insert(scratch.end(), bytes.begin(), bytes.end());
    if (uc_mem_write(uc, slotEnd(k) - need, scratch.data(), scratch.size()) != UC_ERR_OK) return std::nullopt;
    return static_cast<uint32_t>(slotEnd(k) - bytes.size());
  }
};

CCAsm::CCAsm() = default;
CCAsm::~CCAsm() = default;

void CCAsm::debug(std::string text) {
  if (trace_.size() >= kTraceLimit) trace_.pop_front();
  trace_.push_back("CA::Debug - " + std::move(text));
}

bool CCAsm::LoadFromRes(std::string_view resName) {
  auto bytes = findCaResource(resName);
  if (!bytes) {
    debug("LoadFromRes: no resource " + std::string(resName));
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return LoadFromText(text, "resource " + std::string(resName));
}

bool CCAsm::LoadFromFile(const std::filesystem::path& filename) {
  if (loaded_) {
    debug("LoadFromFile: already initialized!");
    return false;
  }
  auto bytes = fs::readFile(filename);
  if (!bytes) {
    debug("LoadFromFile: cannot read " + filename.string());
    return false;
  }
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return LoadFromText(text, filename.string());
}

bool CCAsm::LoadFromText(std::string_view text, std::string_view origin) {
  if (loaded_) {
    debug("LoadFromFile: already initialized!");
    return false;
  }
  debug("LoadFromFile: loading " + std::string(origin));

  std::string name, author, codeText;
  int32_t paramCount = 0;
  std::string section;  // empty: no section active

  auto content = [&](std::string_view line) {
    line = strip(line);
    if (section == ".name") {
      name += cp1252ToUtf8(line);
    } else if (section == ".author") {
      author += cp1252ToUtf8(line);
    } else if (section == ".req") {
      paramCount = leadingNumber(line);
    } else if (section == ".data") {
      codeText += line;
    } else if (!section.empty()) {
      debug("LoadFromFile: unsupported section " + cp1252ToUtf8(section));
    }
  };

  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = strip(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') {
      ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    } else if (pos < text.size()) {
      ++pos;  // '\n'
    }

    if (line.empty()) {
      section.clear();
    } else if (line.front() == '#') {
      // comment: the section goes on
    } else if (line.front() == '.') {
      size_t space = line.find(' ');
      std::string_view head = line.substr(0, space);
      std::string_view argument = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
      if (head == ".skip") {
        section = std::string(strip(argument));
      } else {
        section = std::string(head);
        content(argument);
      }
    } else {
      content(line);
    }
  }

  bool disabled = false;
  std::string effective = codeText;
  if (codeText.empty()) {
    debug("LoadFromFile: no code in file!");
    effective = kNoOpCode;
  }
  if (paramCount > kMaxParams) {
    debug("LoadFromFile: code requires more than 4 variables; disabling code");
    effective = kNoOpCode;
    disabled = true;
  }
  if (effective.size() % 2 != 0) {
    debug("LoadFromFile: odd number of hexadecimal digits in code");
    return false;
  }
  Bytes code(effective.size() / 2);
  for (size_t k = 0; k < code.size(); ++k) {
    int hi = hexValue(effective[2 * k]), lo = hexValue(effective[2 * k + 1]);
    if (hi < 0 || lo < 0) {
      debug("LoadFromFile: code holds a character that is not a hexadecimal digit");
      return false;
    }
    code[k] = uint8_t(hi * 16 + lo);
  }

  auto emu = std::make_unique<Emulator>();
  if (!emu->open(code)) {
    debug("LoadFromFile: cannot prepare the emulator for the code");
    return false;
  }

  moduleName_ = std::move(name);
  moduleAuthor_ = std::move(author);
  paramCount_ = paramCount;
  codeText_ = std::move(codeText);
  code_ = std::move(code);
  disabled_ = disabled;
  emu_ = std::move(emu);
  loaded_ = true;
  debug("LoadFromFile: loaded " + std::string(origin));
  return true;
}

bool CCAsm::Execute(std::vector<Param>& params) {
  if (!loaded_) {
    debug("Execute: not initialized");
    return false;
  }
  const size_t c = params.size();
  if (c != size_t(std::max(paramCount_, 0)) || paramCount_ < 0) {
    debug("Execute: method takes " + std::to_string(paramCount_) + " parameters, not " + std::to_string(c) + "!");
    return false;
  }
  if (disabled_) {
    debug("Execute: code disabled");
    return false;
  }

  // Everything the routine gets, in the order of the arguments.
  std::array<uint32_t, kMaxParams> args{};
  std::array<std::string, kMaxParams> texts;
  uint64_t textBytes = 0;
  for (size_t k = 0; k < c; ++k) {
    if (std::holds_alternative<int32_t>(params[k])) continue;
    if (auto* s = std::get_if<std::string>(&params[k])) {
      texts[k] = utf8ToCp1252(*s);
      texts[k].push_back('\0');
      textBytes += texts[k].size();
      continue;
    }
    debug("Execute: unsupported data type for parameter " + std::to_string(k + 1));
    return false;
  }

  Emulator& emu = *emu_;
  for (size_t k = 0; k < c; ++k) {
    std::optional<uint32_t> address;
    int slot = static_cast<int>(k);
    if (auto* v = std::get_if<int32_t>(&params[k])) {
      uint8_t cell[4];
      storeU32le(cell, static_cast<uint32_t>(*v));
      address = emu.place(slot, ByteSpan(cell, 4));
    } else {
      const auto& t = texts[k];
      address = emu.place(slot, ByteSpan(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
    }
    if (!address) {
      debug("Execute: cannot hand parameter " + std::to_string(k + 1) + " to the code");
      return false;
    }
    args[k] = *address;
  }

  // Stack as a window procedure is entered: return address, then the four arguments.
  std::array<uint8_t, kStackSize> stack{};
  const uint64_t esp = kStackBase + kStackSize - 20;
  storeU32le(stack.data() + (esp - kStackBase), static_cast<uint32_t>(kReturnBase));
  for (int k = 0; k < kMaxParams; ++k)
    storeU32le(stack.data() + (esp - kStackBase) + 4 + 4 * size_t(k), args[size_t(k)]);
  if (uc_mem_write(emu.uc, kStackBase, stack.data(), stack.size()) != UC_ERR_OK) return false;

  std::array<int, 9> regIds = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                               UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS};
  std::array<uint32_t, 9> regValues = {0, 0, 0, 0, 0, 0, 0, static_cast<uint32_t>(esp), 0x202};
  std::array<void*, 9> regPtrs{};
  for (size_t i = 0; i < regPtrs.size(); ++i) regPtrs[i] = &regValues[i];
  if (uc_reg_write_batch(emu.uc, regIds.data(), regPtrs.data(), static_cast<int>(regIds.size())) != UC_ERR_OK)
    return false;

  emu.interrupted = false;
  emu.overBudget = false;
  emu.executed = 0;
  emu.budget = instructionLimit_ + 64 * textBytes;
  uc_err err = uc_emu_start(emu.uc, kCodeBase, kReturnBase, 0, 0);
  uint32_t eip = 0;
  uc_reg_read(emu.uc, UC_X86_REG_EIP, &eip);
  if (err != UC_ERR_OK || emu.interrupted || emu.overBudget || eip != kReturnBase) {
    debug(std::string("Execute: the code did not return: ") +
          (err != UC_ERR_OK         ? uc_strerror(err)
           : emu.interrupted        ? "interrupt"
           : emu.overBudget         ? "instruction limit reached"
                                    : "stopped before its return"));
    return false;
  }

  // Read every result before touching params, so a failure leaves them as they were.
  std::array<Param, kMaxParams> results;
  for (size_t k = 0; k < c; ++k) {
    if (std::holds_alternative<int32_t>(params[k])) {
      uint8_t cell[4];
      if (uc_mem_read(emu.uc, args[k], cell, 4) != UC_ERR_OK) return false;
      results[k] = static_cast<int32_t>(loadU32le(cell));
    } else {
      std::string buffer(texts[k].size(), '\0');
      if (uc_mem_read(emu.uc, args[k], buffer.data(), buffer.size()) != UC_ERR_OK) return false;
      buffer.resize(std::min(buffer.find('\0'), buffer.size()));
      results[k] = cp1252ToUtf8(buffer);
    }
  }
  for (size_t k = 0; k < c; ++k) params[k] = std::move(results[k]);
  return true;
}

}  // namespace tw
