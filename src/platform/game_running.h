#pragma once
// Whether the game is running. On Windows: a top-level window with the game's title
// (FindWindowA, as the game has always been found). Elsewhere: a process whose executable name
// equals the edition's GameExeName without regard to case; under Wine the name shows as the
// process name or, for a process of the Wine loader, as the last component of its first argument
// ("C:\...\FIFA2004.EXE"). Other processes cost one small read each.
#include <filesystem>
#include <string_view>

namespace tw {

bool isGameRunning(std::string_view gameExeName, std::string_view gameWindowTitle);

#ifndef _WIN32
// The process test of isGameRunning, over a given /proc.
bool isGameProcessRunning(std::string_view gameExeName, const std::filesystem::path& procRoot);
#endif

}  // namespace tw
