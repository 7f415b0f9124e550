#include <windows.h>

#include <string>

#include "platform/game_running.h"

namespace tw {

bool isGameRunning(std::string_view /*gameExeName*/, std::string_view gameWindowTitle) {
  // The game's window title is plain ASCII, so the ANSI call finds it exactly.
  const std::string title(gameWindowTitle);
  return FindWindowA(nullptr, title.c_str()) != nullptr;
}

}  // namespace tw
