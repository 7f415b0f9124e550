#pragma once
// Where a test finds what the build made and what the source tree holds. tw_add_test (in
// tests/CMakeLists.txt) sets both folders for every test program; nothing else names them.
#include <filesystem>
#include <string>
#include <string_view>

#if !defined(TW_TEST_PROGRAM_DIR) || !defined(TW_TEST_LOCALE_DIR)
#error "test programs are registered with tw_add_test, which tells them these folders"
#endif

namespace tw::test {

// A program of this build, by its target name ("turfwright", "turfwright_fifa"). The test program
// names it in tw_add_test's PROGRAMS, which also builds it first.
inline std::filesystem::path builtProgram(std::string_view name) {
#ifdef _WIN32
  constexpr std::string_view kSuffix = ".exe";
#else
  constexpr std::string_view kSuffix = "";
#endif
  return std::filesystem::path(TW_TEST_PROGRAM_DIR) / (std::string(name) + std::string(kSuffix));
}

// The program's language files (*.txt) in the source tree.
inline std::filesystem::path localeSourceDir() {
  return TW_TEST_LOCALE_DIR;
}

}  // namespace tw::test
