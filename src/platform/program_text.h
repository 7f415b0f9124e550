#pragma once
// The program's command line and environment as UTF-8. On Windows main() receives its arguments
// in the ANSI code page, which cannot hold every name (a package "Estádio_€.sti" on a Russian
// system); the wide command line and environment hold them all.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// argv[0..argc) as UTF-8 (on Windows read again from the wide command line).
std::vector<std::string> utf8Arguments(int argc, char** argv);
// An environment variable as UTF-8; nullopt when unset or empty.
std::optional<std::string> utf8Environment(const char* name);
// The running program's own file; empty when the system does not tell.
std::filesystem::path executableFile();
// Makes a console show the UTF-8 the program prints (Windows); nothing elsewhere.
void useUtf8Console();

}  // namespace tw
