#pragma once
// Shared pieces of the fuzz targets. Every target is written once and built twice: as a libFuzzer
// program (the `fuzz` preset, clang) and into the replay program of the normal build, which feeds
// the kept regression inputs and the generated seeds through the same code with any compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_reader.h"
#include "platform/host.h"
#include "platform/messenger.h"

namespace tw::fuzz {

using TargetFunction = int (*)(const uint8_t* data, size_t size);

// Replay build only: the targets register themselves by name.
bool registerTarget(const char* name, TargetFunction function);
TargetFunction findTarget(std::string_view name);
std::vector<std::string> targetNames();

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", condition, file, line);
  std::abort();
}

// Reads the parameters of one run from the front of the input; past the end everything is 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() { return uint16_t(u8() | uint16_t(u8()) << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
  bool flag() { return (u8() & 1) != 0; }
  // A text of at most maxLength bytes, its length taken from one byte.
  std::string text(size_t maxLength = 255) {
    size_t n = u8();
    if (n > maxLength) n = maxLength;
    if (n > size_ - pos_) n = size_ - pos_;
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  ByteSpan rest() const { return ByteSpan(data_ + pos_, size_ - pos_); }
  Bytes restBytes() const { return Bytes(data_ + pos_, data_ + size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Takes every message and answers it with the default button; keeps nothing but a count.
class QuietHost : public Host {
 public:
  Answer message(Icon, Buttons buttons, std::string_view, std::string_view) override {
    ++messages;
    return buttons == Buttons::YesNo      ? Answer::No
           : buttons == Buttons::OkCancel ? Answer::Cancel
                                          : Answer::Ok;
  }
  void pumpEvents() override {}
  int messages = 0;
};

// A folder of this process for the files a target hands to a reader that wants a path. Lives in
// memory (/dev/shm) when the machine has it, so the readers' flushes cost nothing; removed at exit.
const std::filesystem::path& scratchDir();
// Writes data to scratchDir()/name (plainly; this is the harness, not the program) and returns
// the path.
std::filesystem::path writeScratch(const std::string& name, ByteSpan data);
Bytes readScratch(const std::filesystem::path& path);

// Deterministic filler for contents the targets write.
Bytes patternBytes(size_t size, uint32_t seed);

}  // namespace tw::fuzz

#define TW_FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::tw::fuzz::fail(#condition, __FILE__, __LINE__))

#ifdef TW_FUZZ_REPLAY
#define TW_FUZZ_TARGET(name)                                 \
  static int twFuzzTarget(const uint8_t* data, size_t size); \
  [[maybe_unused]] static const bool twFuzzRegistered =      \
      ::tw::fuzz::registerTarget(#name, twFuzzTarget);       \
  static int twFuzzTarget(const uint8_t* data, size_t size)
#else
#define TW_FUZZ_TARGET(name) extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
#endif
