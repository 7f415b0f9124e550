#pragma once
// CCAsm: a machine-code module. A small text file carries a 32-bit x86 routine as hexadecimal
// digits plus a few directives (name, author, parameter count). The routine is never run on the
// host CPU: it runs on an x86-32 engine (x86_engine.h; our own interpreter unless a test asks
// for another) that sees only its code, a small stack, the parameter cells and text buffers of
// the current call, and a return address that ends the run.
//
// Module text format (lines end with CR LF; each line is stripped of spaces and tabs first):
//   empty line          ends the current section
//   # ...               comment; the current section stays
//   .section argument   directive; the argument is the section's first content line
//   .skip NAME          makes NAME the current section without any content
//   anything else       content line of the current section
// Sections: .name and .author (appended), .req (parameter count: the leading number, rounded
// half to even; each line replaces the last), .data (hexadecimal code digits, appended).
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "archives/x86_engine.h"
#include "platform/byte_reader.h"

namespace tw {

class CCAsm {
 public:
  // One parameter of Execute: a 32-bit integer or a UTF-8 text (handed to the routine in
  // Windows-1252). std::monostate stands for a value of no supported type and is refused.
  using Param = std::variant<std::monostate, int32_t, std::string>;

  // makeEngine makes the machine the routine runs on; tests hand in Unicorn to compare against.
  explicit CCAsm(X86EngineFactory makeEngine = makeX86Interpreter);
  ~CCAsm();
  CCAsm(const CCAsm&) = delete;
  CCAsm& operator=(const CCAsm&) = delete;

  // Loads the module compiled into the program under resource type "CA" and this name
  // (case-insensitive). False when there is no such resource or loading fails.
  bool LoadFromRes(std::string_view resName);
  // Loads the module from a text file. False when already loaded, when the file cannot be read,
  // or when the code text is not an even number of hexadecimal digits; nothing changes then.
  bool LoadFromFile(const std::filesystem::path& filename);
  // Loads the module from its text held in memory; origin names it in the trace.
  bool loadFromText(std::string_view text, std::string_view origin);

  // Runs the routine with params (as many as the module's ParamCount, at most four). On success
  // each element holds what the routine left in it: integers their cell, texts their buffer up to
  // the first zero byte. False (params unchanged) when not loaded, on a count mismatch, on an
  // unsupported element, or when the routine faults, touches memory it was not given, or does
  // not return within the instruction limit.
  bool Execute(std::vector<Param>& params);

  // How the last run of the routine ended (Fault when none has run), and the engine it ran on.
  X86Stop lastStop() const { return lastStop_; }
  const X86Engine* engine() const { return engine_.get(); }

  const std::string& ModuleName() const { return moduleName_; }
  const std::string& ModuleAuthor() const { return moduleAuthor_; }
  int32_t ParamCount() const { return paramCount_; }
  const std::string& CodeText() const { return codeText_; }
  const Bytes& code() const { return code_; }
  bool Loaded() const { return loaded_; }

  // Instructions one call may run before it is stopped and counted as failed, on top of an
  // allowance of 64 per byte of text passed. Counted as the code bytes of the instructions run,
  // which is never fewer than the instructions (and what Unicorn can count almost for free).
  void setInstructionLimit(uint64_t limit) { instructionLimit_ = limit; }
  uint64_t instructionLimit() const { return instructionLimit_; }

  // The debug trace: diagnostics prefixed "CA::Debug - ", newest last. Neither shown nor stored
  // by the program; only the most recent kTraceLimit lines are kept.
  static constexpr size_t kTraceLimit = 256;
  std::vector<std::string> trace() const { return {trace_.begin(), trace_.end()}; }
  void clearTrace() { trace_.clear(); }

 private:
  void debug(std::string text);
  // Maps parameter window k with room for the bytes and fills it; the bytes' guest address.
  std::optional<uint32_t> place(int k, ByteSpan bytes);

  std::string moduleName_;
  std::string moduleAuthor_;
  int32_t paramCount_ = 0;
  std::string codeText_;
  Bytes code_;
  bool loaded_ = false;
  bool disabled_ = false;  // asked for more than four parameters: the no-op routine stands in
  uint64_t instructionLimit_ = 1'000'000;
  std::deque<std::string> trace_;
  X86EngineFactory engineFactory_;
  std::unique_ptr<X86Engine> engine_;
  std::array<uint32_t, 4> windowSize_{};  // bytes mapped for each parameter window
  X86Stop lastStop_ = X86Stop::Fault;
};

// The resource of type "CA" with this name (case-insensitive), or an empty span when the program
// carries none.
std::optional<ByteSpan> findCaResource(std::string_view name);

}  // namespace tw
