#pragma once
// The one crossing between text and paths. The program's text is UTF-8 everywhere; a path built
// from text, or text made from a path, goes through these two functions. On Windows a path is
// UTF-16 and std::filesystem::path(std::string) would read the text in the ANSI code page
// (mingw), turning "Estádio €.sti" into other letters; on POSIX both are plain copies.
#include <filesystem>
#include <string>
#include <string_view>

namespace tw {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace tw
