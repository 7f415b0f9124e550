/*
 * Turns the text of a Wine system.reg into a native folder path. Off Windows, GetGameInstallDir
 * runs the whole chain: readWineRegistryText finds and decodes the value, normaliseInstallDir
 * tidies it, and winePathToNative maps its drive letter through the prefix. The stages share no
 * state and can be called singly. A stage that fails returns nullopt or an empty path, which ends
 * the chain with an empty result.
 */
#include "platform/game_install.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/game_path.h"
#include "platform/text_case.h"

namespace tw {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the quoted text starting at text[pos] (just after the opening quote) up to the closing
// quote; pos ends just after it. Wine writes "\\", "\"", C escapes, and "\x" with up to four
// hexadecimal digits for characters outside ASCII. nullopt when the quote is not closed.
std::optional<std::string> decodeQuoted(std::string_view text, size_t& pos) {
  std::string out;
  while (pos < text.size()) {
    char c = text[pos++];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= text.size()) return std::nullopt;
    char e = text[pos++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'v':
        out += '\v';
        break;
      case 'e':
        out += '\x1b';
        break;
      // At most four digits are taken, so in "\x00e9a" the final "a" stays an ordinary character:
      // the digits give 14 * 16 + 9 = 233, which is appended as UTF-8. With no digit after it, the
      // "x" stands for itself.
      case 'x': {
        char32_t cp = 0;
        int digits = 0;
        while (digits < 4 && pos < text.size() && hexDigit(text[pos]) >= 0) {
          cp = cp * 16 + static_cast<char32_t>(hexDigit(text[pos++]));
          ++digits;
        }
        if (digits == 0) {
          out += 'x';
        } else {
          appendUtf8(out, cp);
        }
        break;
      }
      default:
        // An octal escape has one to three digits: "\101" goes 1, then 1 * 8 + 0 = 8, then 8 * 8 +
        // 1 = 65, the letter "A".
        if (e >= '0' && e <= '7') {
          char32_t cp = static_cast<char32_t>(e - '0');
          for (int n = 0; n < 2 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++n)
            cp = cp * 8 + static_cast<char32_t>(text[pos++] - '0');
          appendUtf8(out, cp);
        } else {
          out += e;  // "\\", "\"" and anything else stand for themselves
        }
        break;
    }
  }
  return std::nullopt;
}

// The key path of a "[key\\path] stamp" header line, decoded ("\\" -> "\"), or nullopt.
std::optional<std::string> headerKey(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < line.size(); ++i) {
    char c = line[i];
    if (c == ']') return out;
    if (c == '\\' && i + 1 < line.size() && line[i + 1] == '\\') ++i;
    out += c;
  }
  return std::nullopt;
}

// The lines are views into text, not copies, so text must outlive them. Blank lines are kept as
// empty views, and a carriage return before the line feed is dropped.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Walks the lines once, with inKey telling whether the latest header named the wanted key. Leaving
// that key does not stop the walk, so a second section with the same key is searched too. The
// first line that bears the value's name and an equals sign decides the result.
std::optional<std::string> findValue(const std::vector<std::string_view>& lines,
                                     std::string_view keyPath, std::string_view valueName) {
  bool inKey = false;
  for (std::string_view line : lines) {
    if (!line.empty() && line.front() == '[') {
      auto key = headerKey(line);
      inKey = key && equalsIgnoringCase(*key, keyPath);
      continue;
    }
    if (!inKey || line.empty() || line.front() != '"') continue;
    size_t pos = 1;
    auto name = decodeQuoted(line, pos);
    if (!name || !equalsIgnoringCase(*name, valueName)) continue;
    if (pos >= line.size() || line[pos] != '=') continue;
    // decodeQuoted left pos just after the closing quote: for "Install Dir" that is 13, the index
    // of the equals sign, so the data starts at 14.
    std::string_view rest = line.substr(pos + 1);
    // Plain strings, and the typed forms of REG_EXPAND_SZ and REG_MULTI_SZ kept as text.
    for (std::string_view prefix : {"str(2):", "str(7):"})
      if (rest.substr(0, prefix.size()) == prefix) rest.remove_prefix(prefix.size());
    // Data of another type, such as a dword, has no opening quote here and ends the search of this
    // key with nullopt.
    if (rest.empty() || rest.front() != '"') return std::nullopt;
    size_t valuePos = 1;
    return decodeQuoted(rest, valuePos);
  }
  return std::nullopt;
}

}  // namespace

// A dot that ends a folder name goes together with the added backslash: "C:\Games." becomes
// "C:\Games.\" and then "C:\Games". The result therefore need not end in a backslash.
std::string normaliseInstallDir(std::string text) {
  if (text.empty()) return text;
  if (text.back() != '\\') text += '\\';
  // "...\.\" loses its ".\"; as on Windows, a trailing dot of a folder name is dropped too.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".\\") == 0) text.erase(text.size() - 2);
  return text;
}

std::optional<std::string> readWineRegistryText(std::string_view systemReg,
                                                std::string_view keyPath,
                                                std::string_view valueName) {
  auto lines = splitLines(systemReg);
  // The compared text is 21 characters long, so whatever version number follows is accepted; a
  // shorter first line simply does not match.
  if (lines.empty() || lines.front().substr(0, 21) != "WINE REGISTRY Version") return std::nullopt;
  if (auto v = findValue(lines, keyPath, valueName)) return v;
  // The 32-bit view of a 64-bit prefix: SOFTWARE\Wow6432Node\<rest>.
  std::string_view software = "SOFTWARE\\";
  // Reached when the key as given yields no text, so a value there wins over the 32-bit one.
  // "SOFTWARE\EA SPORTS\FIFA 2004" is retried as "SOFTWARE\Wow6432Node\EA SPORTS\FIFA 2004"; a key
  // outside SOFTWARE, or with nothing after it, is not retried.
  if (keyPath.size() > software.size() &&
      equalsIgnoringCase(keyPath.substr(0, software.size()), software)) {
    std::string wow = "SOFTWARE\\Wow6432Node\\";
    wow += keyPath.substr(software.size());
    return findValue(lines, wow, valueName);
  }
  return std::nullopt;
}

std::filesystem::path defaultWinePrefix() {
  // A variable that is set but empty counts as unset. With neither variable usable the result is
  // an empty path, which GetGameInstallDir takes as no prefix.
  if (const char* p = std::getenv("WINEPREFIX"); p && *p) return p;
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".wine";
  return {};
}

std::optional<std::filesystem::path> winePathToNative(const std::filesystem::path& prefix,
                                                      std::string_view windowsPath) {
  if (windowsPath.size() < 2 || windowsPath[1] != ':') return std::nullopt;
  char drive = foldAscii(windowsPath[0]);
  if (drive < 'a' || drive > 'z') return std::nullopt;
  // The letter was folded to lower case because the entry is looked up by exact name on a
  // case-sensitive disk. The braces build the two-character text "c:"; parentheses would select
  // the count-and-character constructor instead.
  std::filesystem::path link = prefix / "dosdevices" / std::string{drive, ':'};
  if (!fs::isFolder(link)) return std::nullopt;
  // The drive entry is a link (c: -> ../drive_c); the folder it leads to is the drive's root.
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(link, ec);
  if (ec) return std::nullopt;
  // Separators after the drive must go, since resolveGamePath refuses a name that starts with one.
  // "C:\" leaves nothing and means the drive's root.
  std::string_view rest = windowsPath.substr(2);
  while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  if (rest.empty()) return root;
  // Parts that do not exist keep their given spelling, so a path returned here is no proof that
  // the folder exists; checkPrefix has checkGameFolder test that.
  return resolveGamePath(root, rest);
}

#ifndef _WIN32
// On Windows: game_install_win32.cpp.
std::filesystem::path GetGameInstallDir(std::string_view registryKey,
                                        const std::filesystem::path& winePrefix) {
  if (winePrefix.empty()) return {};
  auto data = fs::readFile(winePrefix / "system.reg");
  if (!data) return {};
  std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  auto value = readWineRegistryText(text, registryKey, "Install Dir");
  if (!value) return {};
  std::string dir = normaliseInstallDir(*value);
  // Normalising can empty a text that was not empty: "." becomes ".\" and then nothing.
  if (dir.empty()) return {};
  return winePathToNative(winePrefix, dir).value_or(std::filesystem::path());
}
#endif

}  // namespace tw
