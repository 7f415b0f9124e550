/*
 * Backs the fuzz targets with two shared resources: a table from target name to function, filled
 * by registerTarget and read by findTarget and targetNames, and one scratch folder per process,
 * through which targets hand files to readers that want a path. The folder is made on the first
 * scratchDir call, and a file written there stays until a target overwrites or removes it.
 */
#include "fuzz_support.h"

#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tw::fuzz {

namespace {

// A function-local static is built on first use, so targets can register during static
// initialisation in any order of source files.
std::map<std::string, TargetFunction, std::less<>>& registry() {
  static std::map<std::string, TargetFunction, std::less<>> targets;
  return targets;
}

struct Scratch {
  std::filesystem::path path;
  Scratch() {
    std::error_code ec;
#ifdef _WIN32
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    path = base / ("tw-fuzz-" + std::to_string(::_getpid()));
#else
    std::filesystem::path base = "/dev/shm";
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
      base = std::filesystem::temp_directory_path();
    path = base / ("tw-fuzz-" + std::to_string(::getpid()));
#endif
    // Clears what an earlier process with the same id may have left behind.
    std::filesystem::remove_all(path, ec);
    std::filesystem::create_directories(path);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

bool registerTarget(const char* name, TargetFunction function) {
  registry()[name] = function;
  return true;
}

TargetFunction findTarget(std::string_view name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& [name, function] : registry()) names.push_back(name);
  return names;
}

const std::filesystem::path& scratchDir() {
  static Scratch scratch;
  return scratch.path;
}

std::filesystem::path writeScratch(const std::string& name, ByteSpan data) {
  std::filesystem::path path = scratchDir() / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) fail("scratch file written", __FILE__, __LINE__);
  return path;
}

Bytes readScratch(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes patternBytes(size_t size, uint32_t seed) {
  Bytes out(size);
  // The + 1 gives seed 0 a non-zero start; the shifts and xors below would keep a zero state at
  // zero.
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = uint8_t(x);
  }
  return out;
}

}  // namespace tw::fuzz
