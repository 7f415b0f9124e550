/*
 * Turns a language file's bytes into key and value slots and answers text lookups from them. The
 * bytes become UTF-8 lines, parseLine sorts each trimmed line into a kind, and the loader acts on
 * that kind. keys_ and values_ are reset and extended together, so one slot number serves both.
 * LoadFile adds to what the object already holds, and an early return keeps whatever was read
 * before it. GetMsg looks its text up through GetStr, which moves the lookup position, so it needs
 * a non-const locale.
 */
#include "locale/locale.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

namespace {

std::string_view trimSpaces(std::string_view s) {
  // Only the space character: a line starting with a tab stays an entry.
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Only a to z change, so the bytes of multi-byte UTF-8 characters pass through untouched; keys
// differing in the case of é stay different.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The file's lines, each converted to UTF-8. A line ends at CR LF, at a lone LF or a lone CR;
// a last line without an ending counts as well.
std::vector<std::string> splitLines(const Bytes& data) {
  std::vector<std::string> lines;
  const std::string whole(data.begin(), data.end());
  const std::string_view text(whole);
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(cp1252ToUtf8(text.substr(start, i - start)));
      // CR LF is stepped over as one ending; taken as two it would add an empty line and shift the
      // reported line numbers. Empty lines are kept, so "a", CR LF, CR LF, "b" gives three lines.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(cp1252ToUtf8(text.substr(start)));
  return lines;
}

// The number a text begins with (sign, digits, an optional fraction), rounded half to even;
// 0 when it begins with none. Clamped to the range of int.
int leadingNumber(std::string_view s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  double value = 0;
  bool any = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    any = true;
    ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      value += (s[i] - '0') * scale;
      scale /= 10;
      any = true;
      ++i;
    }
  }
  if (!any) return 0;
  if (negative) value = -value;
  value = std::nearbyint(value);
  // The limits are compared as doubles before the cast, because converting a double outside the
  // range of int is undefined behaviour. A very long run of digits ends at the limit.
  constexpr double kLo = std::numeric_limits<int>::min();
  constexpr double kHi = std::numeric_limits<int>::max();
  if (value < kLo) return std::numeric_limits<int>::min();
  if (value > kHi) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

enum class LineKind { Blank, Comment, Directive, Entry };

struct ParsedLine {
  LineKind kind = LineKind::Blank;
  std::string name;   // directive name or entry key, upper-cased
  std::string value;  // case kept
};

ParsedLine parseLine(std::string_view trimmed) {
  ParsedLine p;
  if (trimmed.empty()) return p;
  if (trimmed.front() == ';') {
    p.kind = LineKind::Comment;
    return p;
  }
  std::string_view body = trimmed;
  if (trimmed.front() == '@') {
    p.kind = LineKind::Directive;
    body.remove_prefix(1);
  } else {
    p.kind = LineKind::Entry;
  }
  // Only the first '=' divides: "title = a = b" gives the name TITLE and the value "a = b".
  // Without one, the whole body is the name and the value is empty.
  const std::size_t eq = body.find('=');
  std::string_view name = eq == std::string_view::npos ? body : body.substr(0, eq);
  std::string_view value = eq == std::string_view::npos ? std::string_view{} : body.substr(eq + 1);
  p.name = upperAscii(trimSpaces(name));
  p.value = std::string(trimSpaces(value));
  return p;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  std::size_t pos = 0;
  while ((pos = text.find(from, start)) != std::string::npos) {
    out.append(text, start, pos - start);
    out.append(to);
    // The search goes on behind the match in the old text, so inserted text is not searched again
    // even when it contains from.
    start = pos + from.size();
  }
  out.append(text, start, std::string::npos);
  text = std::move(out);
}

}  // namespace

bool CLocale::LoadProperties(const std::filesystem::path& file) {
  std::optional<Bytes> data = fs::readFile(file).take();
  if (!data) return false;
  for (const std::string& line : splitLines(*data)) {
    const ParsedLine p = parseLine(trimSpaces(line));
    // Entries, and directives not tested below, are passed over without failing. MAXENTRIES is
    // among them, so the capacity stays untouched here.
    if (p.kind != LineKind::Directive) continue;
    if (p.name == "LANGNAME") {
      name_ = p.value;
    } else if (p.name == "LANGAUTHOR") {
      author_ = p.value;
    } else if (p.name == "REQVER") {
      req_ = leadingNumber(p.value);
    } else if (p.name == "BEGIN") {
      break;
    }
  }
  return true;
}

LocaleLoad CLocale::LoadFile(const std::filesystem::path& file) {
  LocaleLoad result;
  std::optional<Bytes> data = fs::readFile(file).take();
  if (!data) {
    result.problems.push_back({LocaleFault::Unreadable, 0, {}, {}});
    return result;
  }
  const std::vector<std::string> lines = splitLines(*data);
  auto lineError = [&](LocaleFault fault, std::size_t index, std::string_view trimmed,
                       std::string property = {}) {
    result.problems.push_back({fault, index + 1, std::string(trimmed), std::move(property)});
  };

  bool inSegment = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = trimSpaces(lines[i]);
    ParsedLine p = parseLine(trimmed);
    switch (p.kind) {
      case LineKind::Blank:
      case LineKind::Comment:
        break;
      case LineKind::Directive:
        if (p.name == "LANGNAME") {
          name_ = std::move(p.value);
        } else if (p.name == "LANGAUTHOR") {
          author_ = std::move(p.value);
        } else if (p.name == "REQVER") {
          req_ = leadingNumber(p.value);
        } else if (p.name == "MAXENTRIES") {
          // Capacity starts at 0, so a fresh object needs this directive before its first entry.
          // With 5 entries stored, a limit of 10 leaves 5 empty slots and the next entry takes
          // slot 5; a limit of 3 leaves 3, and the next entry fails as NoSlot.
          capacity_ = std::max(0, leadingNumber(p.value));
          // The tables start over, all slots empty; the entry count stays where it was, so the
          // slots already counted are held (empty) and later entries go after them.
          const auto held = static_cast<std::size_t>(std::min(entryCount_, capacity_));
          keys_.assign(held, std::string());
          values_.assign(held, std::string());
        } else if (p.name == "BEGIN") {
          inSegment = true;
        } else if (p.name == "END") {
          inSegment = false;
        } else {
          lineError(LocaleFault::UnknownProperty, i, trimmed, p.name);
          return result;
        }
        break;
      case LineKind::Entry:
        if (!inSegment) {
          lineError(LocaleFault::OutsideSegment, i, trimmed);
          break;
        }
        if (entryCount_ >= capacity_) {
          lineError(LocaleFault::NoSlot, i, trimmed);
          return result;
        }
        keys_.push_back(std::move(p.name));
        values_.push_back(std::move(p.value));
        ++entryCount_;
        break;
    }
  }
  result.loaded = true;
  return result;
}

std::string CLocale::GetStr(std::string_view key) {
  const std::string wanted = upperAscii(key);
  // Only slots that exist are searched: after a shrinking MAXENTRIES the entry count can be
  // larger than the tables.
  const int last = static_cast<int>(keys_.size());
  // The position stays on the slot that matched, so asking for the same key again succeeds at the
  // first comparison. Among duplicate keys, the first one at or after the position wins.
  for (int slot = lookupPos_; slot < last; ++slot) {
    lookupPos_ = slot;
    if (keys_[static_cast<std::size_t>(slot)] == wanted)
      return values_[static_cast<std::size_t>(slot)];
  }
  // A first pass without a match leaves lookupPos_ on the last slot, already compared, so only the
  // slots before it remain. If the position lay beyond shrunken tables, that pass did nothing and
  // stop covers them whole. It is fixed beforehand because the loop moves lookupPos_.
  const int stop = std::min(lookupPos_, last);
  for (int slot = 0; slot < stop; ++slot) {
    lookupPos_ = slot;
    if (keys_[static_cast<std::size_t>(slot)] == wanted)
      return values_[static_cast<std::size_t>(slot)];
  }
  return std::string(kUndefinedText);
}

std::string GetMsg(CLocale& locale, std::string_view key, const MessageArgs& args) {
  std::string text = locale.GetStr(key);
  const std::string nul(1, '\0');
  // Doubled signs are hidden as a NUL until the arguments are in, so "%%1" ends as a literal "%1"
  // instead of taking the first argument. With the argument "7", "%1 of 100%%" becomes "7 of
  // 100%".
  replaceAll(text, "%%", nul);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string placeholder(1, '%');
    placeholder += std::to_string(i + 1);
    replaceAll(text, placeholder, trimSpaces(args[i]));
  }
  replaceAll(text, nul, "%");
  return text;
}

}  // namespace tw
