// Feeds files through the fuzz targets without libFuzzer: `fuzz_replay TARGET PATH...`, each PATH
// a file or a folder of files. A target that finds a fault aborts; otherwise the exit status is 0.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace sfs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: fuzz_replay TARGET [PATH...]\ntargets:");
    for (const auto& name : tw::fuzz::targetNames()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  auto target = tw::fuzz::findTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "fuzz_replay: no target %s\n", argv[1]);
    return 2;
  }
  std::vector<sfs::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    if (sfs::is_directory(argv[i], ec)) {
      for (const auto& e : sfs::recursive_directory_iterator(argv[i], ec))
        if (e.is_regular_file()) files.push_back(e.path());
    } else if (sfs::is_regular_file(argv[i], ec)) {
      files.emplace_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::fprintf(stderr, "%s\n", file.string().c_str());
    target(bytes.data(), bytes.size());
  }
  std::printf("fuzz_replay %s: %zu inputs passed\n", argv[1], files.size());
  return 0;
}
