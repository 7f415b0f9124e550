#include "archives/casm.h"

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
constexpr uint32_t kPage = 0x1000;
constexpr uint32_t kStackBase = 0x00100000;  // stack: [kStackBase, kStackBase + kStackSize)
constexpr uint32_t kStackSize = 0x4000;
constexpr uint32_t kReturnBase = 0x00200000;  // one page whose first byte is the return address
constexpr uint32_t kCodeBase = 0x00400000;
constexpr uint64_t kCodeMaxSize = 0x00800000;
// Parameter k lives at the very end of the window ending at (k + 1) * kSlotStride, so the byte
// after its last one is unmapped; windows are far apart.
constexpr uint64_t kSlotStride = 0x10000000;
constexpr uint64_t kSlotMaxSize = 0x08000000;
constexpr int kMaxParams = 4;

constexpr const char* kNoOpCode = "90C3";

uint64_t pageRound(uint64_t n) {
  return (n + kPage - 1) / kPage * kPage;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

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
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && expDigits < 6)
      exponent += s[j++], ++expDigits;
    if (expDigits) text += exponent;
  }
  double v = std::strtod(text.c_str(), nullptr);
  v = std::nearbyint(v);                       // the default rounding mode rounds ties to even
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

// Which engine the program runs modules on. The interpreter, on every system: Windows has no
// Unicorn here, and one behaviour everywhere (the same instructions accepted, the same bound, the
// same refusals) matters more than having two engines in the product. Unicorn stays on Linux as
// the reference the interpreter is tested against (tw_x86_unicorn: tests, fuzz, benchmarks).
CCAsm::CCAsm(X86EngineFactory makeEngine)
    : engineFactory_(makeEngine ? makeEngine : makeX86Interpreter) {}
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
  return loadFromText(text, "resource " + std::string(resName));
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
  return loadFromText(text, filename.string());
}

bool CCAsm::loadFromText(std::string_view text, std::string_view origin) {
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
      std::string_view argument =
          space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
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

  // The code is mapped once, readable and runnable but never writable, so no call can change
  // what the next one runs; each call rewrites the stack, the registers and its parameter windows.
  auto machine = engineFactory_();
  const uint64_t codeSize = pageRound(std::max<uint64_t>(code.size(), 1));
  const uint8_t hlt = 0xF4;
  if (!machine || codeSize > kCodeMaxSize ||
      !machine->map(kCodeBase, uint32_t(codeSize), X86Access::ReadExecute) ||
      !machine->map(kStackBase, kStackSize, X86Access::ReadWrite) ||
      !machine->map(kReturnBase, kPage, X86Access::ReadExecute) ||
      !machine->write(kCodeBase, code) || !machine->write(kReturnBase, ByteSpan(&hlt, 1))) {
    debug("LoadFromFile: cannot prepare the machine for the code");
    return false;
  }

  moduleName_ = std::move(name);
  moduleAuthor_ = std::move(author);
  paramCount_ = paramCount;
  codeText_ = std::move(codeText);
  code_ = std::move(code);
  disabled_ = disabled;
  engine_ = std::move(machine);
  windowSize_ = {};
  loaded_ = true;
  debug("LoadFromFile: loaded " + std::string(origin));
  return true;
}

std::optional<uint32_t> CCAsm::place(int k, ByteSpan bytes) {
  // Parameter k lives at the very end of its window, so the byte after its last one is unmapped.
  const uint64_t end = kSlotStride * uint64_t(k + 1);
  const uint64_t need = pageRound(std::max<uint64_t>(bytes.size(), 1));
  if (need > kSlotMaxSize) return std::nullopt;
  auto& mapped = windowSize_[size_t(k)];
  if (mapped != need) {
    if (mapped && !engine_->unmap(uint32_t(end - mapped), mapped)) return std::nullopt;
    mapped = 0;
    if (!engine_->map(uint32_t(end - need), uint32_t(need), X86Access::ReadWrite))
      return std::nullopt;
    mapped = uint32_t(need);
  }
  // Zeros before the bytes: nothing of an earlier call stays visible.
  Bytes filled(need - bytes.size(), 0);
  filled.insert(filled.end(), bytes.begin(), bytes.end());
  if (!engine_->write(uint32_t(end - need), filled)) return std::nullopt;
  return static_cast<uint32_t>(end - bytes.size());
}

bool CCAsm::Execute(std::vector<Param>& params) {
  if (!loaded_) {
    debug("Execute: not initialized");
    return false;
  }
  const size_t c = params.size();
  if (c != size_t(std::max(paramCount_, 0)) || paramCount_ < 0) {
    debug("Execute: method takes " + std::to_string(paramCount_) + " parameters, not " +
          std::to_string(c) + "!");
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

  for (size_t k = 0; k < c; ++k) {
    std::optional<uint32_t> address;
    int slot = static_cast<int>(k);
    if (auto* v = std::get_if<int32_t>(&params[k])) {
      uint8_t cell[4];
      storeU32le(cell, static_cast<uint32_t>(*v));
      address = place(slot, ByteSpan(cell, 4));
    } else {
      const auto& t = texts[k];
      address = place(slot, ByteSpan(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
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
  if (!engine_->write(kStackBase, stack)) return false;

  const X86RunResult run =
      engine_->run(kCodeBase, esp, kReturnBase, instructionLimit_ + 64 * textBytes);
  lastStop_ = run.stop;
  if (run.stop != X86Stop::Returned) {
    debug("Execute: the code did not return: " + std::string(x86StopName(run.stop)) +
          (run.detail.empty() ? "" : " (" + run.detail + ")"));
    return false;
  }

  // Read every result before touching params, so a failure leaves them as they were.
  std::array<Param, kMaxParams> results;
  for (size_t k = 0; k < c; ++k) {
    if (std::holds_alternative<int32_t>(params[k])) {
      uint8_t cell[4];
      if (!engine_->read(args[k], cell)) return false;
      results[k] = static_cast<int32_t>(loadU32le(cell));
    } else {
      std::string buffer(texts[k].size(), '\0');
      if (!engine_->read(args[k],
                         std::span(reinterpret_cast<uint8_t*>(buffer.data()), buffer.size())))
        return false;
      buffer.resize(std::min(buffer.find('\0'), buffer.size()));
      results[k] = cp1252ToUtf8(buffer);
    }
  }
  for (size_t k = 0; k < c; ++k) params[k] = std::move(results[k]);
  return true;
}

}  // namespace tw
