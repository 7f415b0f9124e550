/*
 * Keeps settings as lines of INI text and chooses which store the program opens. Questions go
 * through lines(), which reads the file once and keeps the result; changes go through rewrite(),
 * which reads it again, lets a callback edit the lines and writes them all back. headerOf, keyOf
 * and valueOf are the one parser for both directions, so what putValue stores must be something
 * they can find again. That is why setValues checks names and values before the file is touched.
 */
#include "platform/settings_store.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_io.h"
#include "platform/path_text.h"
#include "platform/text_case.h"
#include "platform/text_trim.h"
#include "platform/user_home.h"

namespace tw {

namespace {

// "App" and "View" give "App\View"; an empty section gives "App" alone, with no trailing
// backslash.
std::string sectionName(std::string_view app, std::string_view section) {
  std::string name(app);
  if (!section.empty()) {
    name += '\\';
    name += section;
  }
  return name;
}

// The section named by a "[name]" line, or nullopt for any other line.
std::optional<std::string_view> headerOf(std::string_view line) {
  line = trimBlanks(line);
  // The length test comes first because front() and back() need a non-empty view. "[]" passes and
  // gives an empty name.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return trimBlanks(line.substr(1, line.size() - 2));
}

// The key of a "key=value" line (not a comment), or nullopt.
std::optional<std::string_view> keyOf(std::string_view line) {
  std::string_view t = trimBlanks(line);
  if (t.empty() || t.front() == ';' || t.front() == '#' || t.front() == '[') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trimBlanks(t.substr(0, eq));
}

// Call it only for a line keyOf accepted, since it relies on a "=" being there. The first one
// splits: "a=b=c" has the value "b=c".
std::string_view valueOf(std::string_view line) {
  return trimBlanks(line.substr(line.find('=') + 1));
}

bool safeText(std::string_view s) {
  // The explicit length 3 keeps the NUL in the set; without it the literal would end after "\n".
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The file's lines; nullopt (with the reason in error) when it exists but cannot be read.
std::optional<std::vector<std::string>> readLines(const std::filesystem::path& file,
                                                  std::optional<Error>& error) {
  std::vector<std::string> lines;
  // A missing file is an empty list, not an error, so the first set() can create it.
  if (!fs::fileExists(file)) return lines;
  auto data = fs::readFile(file);
  if (!data) {
    error = data.error();
    return std::nullopt;
  }
  std::string text(data->begin(), data->end());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Lines ending in CR LF are accepted; writeLines puts back a bare LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A final line break adds no empty line: "a\n" gives one line, and so does "a".
    start = end + 1;
  }
  return lines;
}

Status writeLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  bool onlyBlank = true;
  std::string text;
  for (const std::string& line : lines) {
    if (!trimBlanks(line).empty()) onlyBlank = false;
    text += line;
    text += '\n';
  }
  if (onlyBlank) {
    // Nothing left to keep: no file at all, as a deleted registry key leaves nothing behind.
    if (fs::fileExists(file)) return fs::removeFile(file);
    return {};
  }
  std::error_code ec;
  // ec is not examined: the status of the write below is what the caller gets.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  ByteSpan bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return fs::writeFileAtomic(file, bytes);
}

}  // namespace

const std::optional<IniSettingsStore::Lines>& IniSettingsStore::lines() const {
  if (!read_) {
    std::optional<Error> error;
    lines_ = readLines(file_, error);
    // Set after a failed read too: an unreadable file is not tried again until reload() or a
    // rewrite.
    read_ = true;
  }
  return lines_;
}

Status IniSettingsStore::rewrite(const std::function<bool(Lines&)>& change) {
  // Afresh: another program may have changed the file since it was read.
  std::optional<Error> error;
  auto fresh = readLines(file_, error);
  read_ = true;
  // A copy, taken before the change: if the callback declines or the write fails, questions are
  // still answered from what was read, not from an edit that was never stored.
  lines_ = fresh;
  if (!fresh) return *error;
  if (!change(*fresh)) return {};  // nothing to change
  Status written = writeLines(file_, *fresh);
  if (written) lines_ = std::move(fresh);
  return written;
}

std::optional<std::string> IniSettingsStore::get(std::string_view app, std::string_view section,
                                                 std::string_view key) const {
  const auto& all = lines();
  if (!all) return std::nullopt;
  const std::string wanted = sectionName(app, section);
  bool inSection = false;
  for (const std::string& line : *all) {
    if (auto header = headerOf(line)) {
      // A section may occur more than once in the file. Each occurrence is searched in order and
      // the first matching key wins; putValue picks the same one.
      inSection = equalsIgnoringCase(*header, wanted);
    } else if (inSection) {
      if (auto k = keyOf(line); k && equalsIgnoringCase(*k, key)) return std::string(valueOf(line));
    }
  }
  return std::nullopt;
}

bool IniSettingsStore::readable() const {
  return lines().has_value();
}

namespace {

bool storableKey(std::string_view key) {
  // Each test matches a way the parser would lose the key: keyOf trims blanks, splits at the first
  // "=" and skips lines starting with "[", ";" or "#". Key "a=b" with value "c" would be read back
  // as "a" with "b=c". The first test also guards front() against an empty key.
  return !trimBlanks(key).empty() && key == trimBlanks(key) && safeText(key) &&
         key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';' &&
         key.front() != '#';
}

// Stores key=value in the section named wanted of lines, keeping the stored spelling of a key
// that is there and adding the section when it is missing.
void putValue(std::vector<std::string>& lines, const std::string& wanted, std::string_view key,
              std::string_view value) {
  std::string entry = std::string(key) + "=" + std::string(value);

  // Find the section, the key inside it, and where the section's last entry stands.
  std::optional<size_t> headerLine, keyLine, lastContent;
  bool inSection = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (auto header = headerOf(line)) {
      inSection = equalsIgnoringCase(*header, wanted);
      if (inSection && !headerLine) {
        headerLine = i;
        // Starts at the header itself, so an entry for an empty section lands directly below it.
        lastContent = i;
      }
      continue;
    }
    if (inSection) {
      // Comments count as content, blank lines do not. With "[App]", "a=1", "", "[Other]" this
      // stays at 1, and a new entry goes in at index 2, before the blank line.
      if (!trimBlanks(line).empty()) lastContent = i;
      if (auto k = keyOf(line); k && !keyLine && equalsIgnoringCase(*k, key)) keyLine = i;
    }
  }
  if (keyLine) {
    const std::string& line = lines[*keyLine];
    // The new text is complete before the assignment, which matters because keyOf returns a view
    // into the line being replaced.
    lines[*keyLine] = std::string(*keyOf(line)) + "=" + std::string(value);
  } else if (headerLine) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*lastContent + 1), entry);
  } else {
    if (!lines.empty() && !trimBlanks(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + wanted + "]");
    lines.push_back(entry);
  }
}

}  // namespace

Status SettingsStore::setValues(std::string_view app, std::string_view section,
                                std::span<const SettingValue> values) {
  Status first;
  for (const SettingValue& v : values) {
    Status one = set(app, section, v.key, v.value);
    // Only the first error is kept; the values after it are still tried.
    if (first && !one) first = std::move(one);
  }
  return first;
}

Status IniSettingsStore::set(std::string_view app, std::string_view section, std::string_view key,
                             std::string_view value) {
  const SettingValue one{key, value};
  return setValues(app, section, std::span<const SettingValue>(&one, 1));
}

Status IniSettingsStore::setValues(std::string_view app, std::string_view section,
                                   std::span<const SettingValue> values) {
  const std::string wanted = sectionName(app, section);
  // All names and values are checked before the rewrite, so one that cannot be stored leaves the
  // whole group unwritten.
  bool storable = safeText(wanted) && wanted.find(']') == std::string::npos;
  for (const SettingValue& v : values)
    storable = storable && safeText(v.value) && storableKey(v.key);
  // A name or text the file cannot hold: the setting's content is at fault, not the disk.
  if (!storable) return Error{"store a setting in", file_, 0};
  return rewrite([&](Lines& lines) {
    for (const SettingValue& v : values) putValue(lines, wanted, v.key, v.value);
    return true;
  });
}

Status IniSettingsStore::deleteApplication(std::string_view app) {
  return rewrite([&](Lines& lines) {
    std::vector<std::string> kept;
    bool dropping = false;
    bool changed = false;
    for (std::string& line : lines) {
      if (auto header = headerOf(line)) {
        std::string_view name = *header;
        // The backslash test keeps the match to whole names: deleting "App" drops "[App]" and
        // "[App\View]" but keeps "[App2]".
        dropping = equalsIgnoringCase(name, app) ||
                   (name.size() > app.size() && name[app.size()] == '\\' &&
                    equalsIgnoringCase(name.substr(0, app.size()), app));
      }
      // Everything up to the next header goes, comments and blank lines included. Lines before the
      // first header stay.
      if (dropping) {
        changed = true;
        continue;
      }
      kept.push_back(std::move(line));
    }
    // The strings in lines have been moved from by now. Returning false is still sound, because
    // rewrite() then discards this copy and its kept lines were set earlier.
    if (!changed) return false;
    while (!kept.empty() && trimBlanks(kept.back()).empty()) kept.pop_back();
    // When no line is left, writeLines removes the file.
    lines = std::move(kept);
    return true;
  });
}

std::string IniSettingsStore::location() const {
  return utf8FromPath(file_);
}

std::filesystem::path defaultSettingsPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else if (const std::filesystem::path home = userHomeFolder(); !home.empty()) {
    base = home / ".config";
  } else {
    // No home folder at all: the system's temporary folder rather than wherever the program
    // happened to be started.
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec) / "turfwright-config";
  }
  return base / "Turfwright" / "settings.ini";
}

std::unique_ptr<SettingsStore> openSettingsStore(const std::optional<std::filesystem::path>& file) {
  if (file) return std::make_unique<IniSettingsStore>(*file);
#ifdef _WIN32
  return openRegistrySettingsStore();
#else
  return std::make_unique<IniSettingsStore>(defaultSettingsPath());
#endif
}

}  // namespace tw
