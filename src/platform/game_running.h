#pragma once
// Whether the game is running: a process whose executable name equals the edition's
// GameExeName without regard to case. Under Wine the name shows as the process name or as the
// last component of its first argument ("C:\...\FIFA2004.EXE").
#include <filesystem>
#include <string_view>

namespace tw {

bool IsGameRunning(std::string_view gameExeName, const std::filesystem::path& procRoot = "/proc");

}  // namespace tw
