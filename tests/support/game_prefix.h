#pragma once
// A Wine prefix as a player's tools leave it, holding a sandbox game: system.reg names the game's
// folder under the edition's registry key, dosdevices/c: leads to drive_c, and the sandbox game
// lies at drive_c/Games/<folder>/game.
#include <filesystem>
#include <fstream>
#include <string>

#include "sandbox/sandbox_game.h"

namespace tw::test {

inline SandboxGame MakeGamePrefix(const std::filesystem::path& prefix,
                                  const EditionProfile& edition, const std::string& folder,
                                  const SandboxOptions& options = {}) {
  namespace stdfs = std::filesystem;
  stdfs::create_directories(prefix / "drive_c" / "Games");
  stdfs::create_directories(prefix / "dosdevices");
  stdfs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
  const auto escaped = [](const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  };
  std::ofstream(prefix / "system.reg", std::ios::binary)
      << "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n\n["
      << escaped(std::string(edition.GameRegistryKey)) << "] 1700000000\n#time=1d9a\n"
      << "\"Install Dir\"=\"" << escaped("C:\\Games\\" + folder + "\\game") << "\"\n\n";
  return buildSandboxGame(prefix / "drive_c" / "Games" / folder, edition, options);
}

}  // namespace tw::test
