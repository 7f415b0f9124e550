/*
 * Keeps a map from package name to file stamp as a text file: a header line, then per package five
 * numbers and the name, separated by spaces. Loading takes the list whole or not at all, so one
 * bad line gives an empty list. set() and keepOnly() raise changed_ only when the map really
 * changes, which tells the caller whether save() is worth a write.
 */
#include "core/checked_packages.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"

namespace tw {

namespace {

// Must match to the byte, so a list with another version number in this line loads as empty.
constexpr std::string_view kHeader = "turfwright checked packages 1\n";
// A list larger than this is not one of ours: it is ignored rather than read.
constexpr size_t kMaxListBytes = 4u << 20;

// Takes one number and the space after it off the front of line: "12 34 a" gives 12 and leaves "34
// a". The digits must reach right up to the space, so "12x 34" fails, as does a number too large
// for its type.
template <typename Number>
bool parseNumber(std::string_view& line, Number& out) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + space, out);
  if (ec != std::errc() || end != line.data() + space) return false;
  line.remove_prefix(space + 1);
  return true;
}

// A name the list can hold on one line of its own.
bool storable(const std::string& name) {
  // A line break inside a name would split its record, and load() would then reject the whole
  // list.
  return !name.empty() && name.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

CheckedPackages CheckedPackages::load(const std::filesystem::path& file) {
  CheckedPackages list;
  std::error_code ec;
  // The error_code form turns a missing file into an empty list instead of an exception.
  const uint64_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxListBytes) return list;
  const auto bytes = fs::readFile(file);
  if (!bytes) return list;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!text.starts_with(kHeader)) return list;
  text.remove_prefix(kHeader.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return CheckedPackages{};  // cut short: trust none of it
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    // size modified changed volume index name
    fs::FileStamp stamp;
    // The name comes last and is taken as the rest of the line, so it may contain spaces.
    if (!parseNumber(line, stamp.size) || !parseNumber(line, stamp.modified) ||
        !parseNumber(line, stamp.changed) || !parseNumber(line, stamp.volume) ||
        !parseNumber(line, stamp.index) || line.empty())
      return CheckedPackages{};
    list.stamps_[std::string(line)] = stamp;
  }
  return list;
}

bool CheckedPackages::has(const std::string& name, const fs::FileStamp& stamp) const {
  const auto it = stamps_.find(name);
  return it != stamps_.end() && it->second == stamp;
}

void CheckedPackages::set(const std::string& name, const fs::FileStamp& stamp) {
  // A name that cannot be stored is dropped silently; its package just never counts as checked.
  if (!storable(name) || has(name, stamp)) return;
  stamps_[name] = stamp;
  changed_ = true;
}

void CheckedPackages::keepOnly(const std::set<std::string>& present) {
  for (auto it = stamps_.begin(); it != stamps_.end();) {
    if (present.count(it->first)) {
      ++it;
    } else {
      // erase() gives the next valid iterator, since the erased one may not be advanced.
      it = stamps_.erase(it);
      changed_ = true;
    }
  }
}

bool CheckedPackages::save(const std::filesystem::path& file) const {
  std::string text(kHeader);
  for (const auto& [name, stamp] : stamps_) {
    for (const auto& number :
         {std::to_string(stamp.size), std::to_string(stamp.modified), std::to_string(stamp.changed),
          std::to_string(stamp.volume), std::to_string(stamp.index)})
      text.append(number).append(" ");
    text.append(name).append("\n");
  }
  return fs::writeFileAtomic(file,
                             ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::filesystem::path checkedPackagesFile(const std::filesystem::path& appPath) {
  return appPath / "checked-packages.txt";
}

}  // namespace tw
