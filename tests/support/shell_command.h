#pragma once
// Running a program through the system's command shell from a test: sh on POSIX, cmd.exe on
// Windows (Wine has one). Commands are UTF-8; words are quoted with shellQuote.
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace tw::test {

#ifdef _WIN32
inline constexpr const char* kNullDevice = "NUL";
#else
inline constexpr const char* kNullDevice = "/dev/null";
#endif

// One word of a command line, whatever it holds (a test's words never hold a double quote on
// Windows, where cmd.exe has no way to pass one through).
inline std::string shellQuote(const std::string& text) {
#ifdef _WIN32
  return "\"" + text + "\"";
#else
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
#endif
}

// The command's exit status, or -1 when it did not end normally.
inline int runShellCommand(const std::string& command) {
#ifdef _WIN32
  // Wide, so that names outside the ANSI code page reach the program intact; cmd.exe /c strips
  // the outer pair of quotes when the line starts with one.
  const std::string line = "\"" + command + "\"";
  const int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), nullptr, 0);
  std::wstring wide(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), n);
  return _wsystem(wide.c_str());
#else
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
#endif
}

}  // namespace tw::test
