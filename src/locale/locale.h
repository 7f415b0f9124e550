#pragma once
// Language files and message lookup. A language file is a Windows-1252 text file of
// "key = value" entries between "@BEGIN" and "@END", with a header of "@NAME = value"
// directives. CLocale reads one file and answers lookups by key; GetMsg formats a message with
// numbered placeholders (%1 ... %9, "%%" for a literal percent sign).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messenger.h"

namespace tw {

// What GetStr answers for a key the language does not hold.
inline constexpr std::string_view kUndefinedText = "#UNDEFINED#";

// What the loader found wrong in a language file.
enum class LocaleFault {
  Unreadable,       // the file could not be read
  UnknownProperty,  // a directive it does not know: the load fails
  OutsideSegment,   // an entry outside "@BEGIN"/"@END": skipped, the load goes on
  NoSlot,           // an entry beyond MAXENTRIES: the load fails
};
struct LocaleProblem {
  LocaleFault fault;
  std::size_t line = 0;  // 1-based; 0 for Unreadable
  std::string lineText;  // the line, trimmed
  std::string property;  // UnknownProperty: the directive's name
};
// The outcome of LoadFile: whether the language is usable, and every problem met on the way.
struct [[nodiscard]] LocaleLoad {
  bool loaded = false;
  std::vector<LocaleProblem> problems;
  explicit operator bool() const { return loaded; }
};

class CLocale {
 public:
  // Reads only the header (LANGNAME, LANGAUTHOR, REQVER) up to "@BEGIN". Silent; false when
  // the file cannot be read.
  bool LoadProperties(const std::filesystem::path& file);
  // Reads the whole file. Not loaded on an unreadable file, an unknown directive or an entry that
  // has no slot. Entries outside a segment are skipped, each noted among the problems.
  LocaleLoad LoadFile(const std::filesystem::path& file);
  // The value stored for key (compared upper-cased), or kUndefinedText. Moves the lookup
  // position, so keys asked for in file order cost one comparison each.
  std::string GetStr(std::string_view key);

  const std::string& Name() const { return name_; }
  const std::string& Author() const { return author_; }
  int req() const { return req_; }
  // Number of entries stored so far (never reset, also not by a later MAXENTRIES).
  int entryCount() const { return entryCount_; }
  int Capacity() const { return capacity_; }
  // The stored keys in slot order (emptied slots give empty keys).
  std::vector<std::string> keys() const { return keys_; }

 private:
  std::string name_;
  std::string author_;
  int req_ = 0;
  int capacity_ = 0;
  int entryCount_ = 0;
  int lookupPos_ = 0;
  // Only the slots in use are held: a file that claims a huge capacity costs nothing.
  std::vector<std::string> keys_;
  std::vector<std::string> values_;
};

// The text of key in locale with the arguments put into its placeholders.
std::string GetMsg(CLocale& locale, std::string_view key, const MessageArgs& args = {});

}  // namespace tw
