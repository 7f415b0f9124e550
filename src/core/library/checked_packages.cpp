#include "core/library/checked_packages.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/file_io.h"

namespace tw {

namespace {

// A list of version 4 may also name files that were refused, on lines of their own that begin
// with "- ". A program that does not know such lines takes the list for damaged and reads every
// package whole: nothing worse than without a list.
// Version 4 says of each file whether its pictures were decoded, their format and size, and where
// its pictures and data area lie. A list of version 3 (no places) is still read, every header of
// its files read; one of version 2 (no format and size) is still read, its pictures known as
// accepted but not their format and size; one of version 1 (which said nothing of pictures) still
// counts for the whole reads, with no picture taken as decoded.
constexpr std::string_view kHeader = "turfwright checked packages 4\n";
constexpr std::string_view kRefusedMark = "- ";
constexpr std::string_view kHeaderVersion3 = "turfwright checked packages 3\n";
constexpr std::string_view kHeaderVersion2 = "turfwright checked packages 2\n";
constexpr std::string_view kHeaderVersion1 = "turfwright checked packages 1\n";
static_assert(kHeader.size() == kHeaderVersion3.size() &&
              kHeader.size() == kHeaderVersion2.size() && kHeader.size() == kHeaderVersion1.size());
// A chunk's header: its tag and its length.
constexpr uint64_t kChunkHeader = 8;
// Larger than any picture a decoder accepts.
constexpr int kMaxPictureSide = 1 << 24;
// A list larger than this is not one of ours: it is ignored rather than read.
constexpr size_t kMaxListBytes = 4u << 20;

template <typename Number>
bool parseNumber(std::string_view& line, Number& out) {
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + space, out);
  if (ec != std::errc() || end != line.data() + space) return false;
  line.remove_prefix(space + 1);
  return true;
}

// format width height of one picture: a format the decoder names, a size inside its limits, and
// no size for a picture the list does not know.
bool parsePicture(std::string_view& line, PictureInfo& out) {
  unsigned format = 0;
  if (!parseNumber(line, format) || !parseNumber(line, out.width) || !parseNumber(line, out.height))
    return false;
  if (format > unsigned(PictureFormat::Metafile) || out.width < 0 || out.height < 0 ||
      out.width > kMaxPictureSide || out.height > kMaxPictureSide)
    return false;
  out.format = PictureFormat(format);
  return out.format != PictureFormat::Unknown || (out.width == 0 && out.height == 0);
}

// at length of one chunk: none (both zero), or a chunk of a length a package can hold that lies
// inside the root chunk of a file of fileSize bytes.
bool parsePlace(std::string_view& line, uint64_t fileSize, ChunkPlace& out) {
  if (!parseNumber(line, out.at) || !parseNumber(line, out.length)) return false;
  if (!out.known()) return out.length == 0;
  return out.at >= kChunkHeader && out.length <= uint32_t(std::numeric_limits<int32_t>::max()) &&
         out.at <= fileSize && fileSize - out.at >= kChunkHeader &&
         fileSize - out.at - kChunkHeader >= out.length;
}

// Chunks of one file never overlap.
bool apart(const ChunkPlace& a, const ChunkPlace& b) {
  return !a.known() || !b.known() || a.at + kChunkHeader + a.length <= b.at ||
         b.at + kChunkHeader + b.length <= a.at;
}

bool parseLayout(std::string_view& line, uint64_t fileSize, PackageLayout& out) {
  return parsePlace(line, fileSize, out.smallPicture) &&
         parsePlace(line, fileSize, out.bigPicture) && parsePlace(line, fileSize, out.data) &&
         apart(out.smallPicture, out.bigPicture) && apart(out.smallPicture, out.data) &&
         apart(out.bigPicture, out.data);
}

void appendPlace(std::string& text, const ChunkPlace& place) {
  text.append(std::to_string(place.at))
      .append(" ")
      .append(std::to_string(place.length))
      .append(" ");
}

void appendPicture(std::string& text, const PictureInfo& info) {
  text.append(std::to_string(int(info.format)))
      .append(" ")
      .append(std::to_string(info.width))
      .append(" ")
      .append(std::to_string(info.height))
      .append(" ");
}

// A name the list can hold on one line of its own.
bool storable(const std::string& name) {
  return !name.empty() && name.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

CheckedPackages CheckedPackages::load(const std::filesystem::path& file) {
  CheckedPackages list;
  std::error_code ec;
  const uint64_t size = std::filesystem::file_size(file, ec);
  if (ec || size > kMaxListBytes) return list;
  const auto bytes = fs::readFile(file);
  if (!bytes) return list;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const bool version1 = text.starts_with(kHeaderVersion1);
  const bool version2 = text.starts_with(kHeaderVersion2);
  const bool version3 = text.starts_with(kHeaderVersion3);
  if (!version1 && !version2 && !version3 && !text.starts_with(kHeader)) return list;
  const bool version4 = !version1 && !version2 && !version3;
  text.remove_prefix(kHeader.size());
  while (!text.empty()) {
    const size_t end = text.find('\n');
    if (end == std::string_view::npos) return CheckedPackages{};  // cut short: trust none of it
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (version4 && line.starts_with(kRefusedMark)) {
      // - size modified changed volume index pictures fault name
      line.remove_prefix(kRefusedMark.size());
      Entry entry;
      unsigned pictures = 0;
      unsigned fault = 0;
      if (!parseNumber(line, entry.stamp.size) || !parseNumber(line, entry.stamp.modified) ||
          !parseNumber(line, entry.stamp.changed) || !parseNumber(line, entry.stamp.volume) ||
          !parseNumber(line, entry.stamp.index) || !parseNumber(line, pictures) || pictures > 1 ||
          !parseNumber(line, fault) || fault <= unsigned(PackageFault::Unreadable) ||
          fault > unsigned(PackageFault::NoRecord) || line.empty())
        return CheckedPackages{};
      entry.picturesDecoded = pictures == 1;
      entry.refused = PackageFault(fault);
      list.entries_.insert_or_assign(list.entries_.end(), std::string(line), entry);
      continue;
    }
    // size modified changed volume index [pictures [small big [places]]] name; pictures is 0 or
    // 1, small and big are each format width height (version 3), all zero unless pictures is 1;
    // places are at length of the small picture, the big one and the data area (version 4)
    Entry entry;
    unsigned pictures = 0;
    if (!parseNumber(line, entry.stamp.size) || !parseNumber(line, entry.stamp.modified) ||
        !parseNumber(line, entry.stamp.changed) || !parseNumber(line, entry.stamp.volume) ||
        !parseNumber(line, entry.stamp.index) || (!version1 && !parseNumber(line, pictures)) ||
        pictures > 1)
      return CheckedPackages{};
    entry.picturesDecoded = pictures == 1;
    if (!version1 && !version2 &&
        (!parsePicture(line, entry.pictures.small) || !parsePicture(line, entry.pictures.big) ||
         (!entry.picturesDecoded && entry.pictures != PicturesInfo{})))
      return CheckedPackages{};
    if (!version1 && !version2 && !version3 && !parseLayout(line, entry.stamp.size, entry.layout))
      return CheckedPackages{};
    if (line.empty()) return CheckedPackages{};
    // The list is written in the order of its names: each one goes in at the end, without a
    // search (a name out of order, or twice, still lands where it belongs; the last one counts).
    list.entries_.insert_or_assign(list.entries_.end(), std::string(line), entry);
  }
  // A list of an older version is written anew in the new one by the next scan that changes it.
  return list;
}

CheckedPackages::Vouched CheckedPackages::lookUp(const std::string& name,
                                                 const fs::FileStamp& stamp) const {
  const auto it = entries_.find(name);
  if (it == entries_.end() || it->second.stamp != stamp || it->second.refused != PackageFault::None)
    return {};
  const Entry& entry = it->second;
  Vouched vouched;
  vouched.known = entry.picturesDecoded ? Known::ReadWholeWithPictures : Known::ReadWhole;
  if (entry.picturesDecoded) vouched.pictures = entry.pictures;
  if (entry.layout != PackageLayout{}) vouched.layout = entry.layout;
  return vouched;
}

CheckedPackages::Known CheckedPackages::find(const std::string& name,
                                             const fs::FileStamp& stamp) const {
  return lookUp(name, stamp).known;
}

std::optional<PicturesInfo> CheckedPackages::picturesInfo(const std::string& name,
                                                          const fs::FileStamp& stamp) const {
  return lookUp(name, stamp).pictures;
}

std::optional<PackageLayout> CheckedPackages::layout(const std::string& name,
                                                     const fs::FileStamp& stamp) const {
  return lookUp(name, stamp).layout;
}

void CheckedPackages::set(const std::string& name, const fs::FileStamp& stamp, bool picturesDecoded,
                          const PicturesInfo& pictures, const PackageLayout& layout) {
  if (!storable(name)) return;
  const auto it = entries_.find(name);
  if (it == entries_.end() || it->second.stamp != stamp ||
      it->second.refused != PackageFault::None) {
    entries_[name] = {stamp, picturesDecoded, picturesDecoded ? pictures : PicturesInfo{}, layout};
    changed_ = true;
    return;
  }
  // Known at this stamp: a scan without a decoder does not take the pictures back; one with a
  // decoder may say what the list did not know of them; a whole read may say where chunks lie.
  Entry updated = it->second;
  if (picturesDecoded) {
    updated.picturesDecoded = true;
    updated.pictures = pictures;
  }
  if (layout != PackageLayout{}) updated.layout = layout;
  if (updated == it->second) return;
  it->second = updated;
  changed_ = true;
}

void CheckedPackages::refuse(const std::string& name, const fs::FileStamp& stamp,
                             bool picturesDecoded, PackageFault fault) {
  if (!storable(name) || fault == PackageFault::None || fault == PackageFault::Unreadable) return;
  Entry entry{stamp, picturesDecoded, {}, {}, fault};
  const auto it = entries_.find(name);
  if (it != entries_.end() && it->second == entry) return;
  entries_[name] = entry;
  changed_ = true;
}

std::optional<PackageFault> CheckedPackages::refusal(const std::string& name,
                                                     const fs::FileStamp& stamp,
                                                     bool picturesDecoded) const {
  const auto it = entries_.find(name);
  if (it == entries_.end() || it->second.stamp != stamp || it->second.refused == PackageFault::None)
    return std::nullopt;
  // A refusal found by decoding the pictures holds for a read that decodes them too; one found
  // without holds for every read.
  if (it->second.picturesDecoded && !picturesDecoded) return std::nullopt;
  return it->second.refused;
}

void CheckedPackages::keepOnly(std::vector<std::string> present) {
  // Both in the order of the names: one walk through the two, no tree of the present names.
  std::sort(present.begin(), present.end());
  auto kept = present.cbegin();
  for (auto it = entries_.begin(); it != entries_.end();) {
    kept = std::lower_bound(kept, present.cend(), it->first);
    if (kept != present.cend() && *kept == it->first) {
      ++it;
    } else {
      it = entries_.erase(it);
      changed_ = true;
    }
  }
}

bool CheckedPackages::save(const std::filesystem::path& file) const {
  std::string text(kHeader);
  for (const auto& [name, entry] : entries_) {
    const fs::FileStamp& stamp = entry.stamp;
    if (entry.refused != PackageFault::None) {
      text.append(kRefusedMark);
      for (const auto& number :
           {std::to_string(stamp.size), std::to_string(stamp.modified),
            std::to_string(stamp.changed), std::to_string(stamp.volume),
            std::to_string(stamp.index), std::string(entry.picturesDecoded ? "1" : "0"),
            std::to_string(unsigned(entry.refused))})
        text.append(number).append(" ");
      text.append(name).append("\n");
      continue;
    }
    for (const auto& number :
         {std::to_string(stamp.size), std::to_string(stamp.modified), std::to_string(stamp.changed),
          std::to_string(stamp.volume), std::to_string(stamp.index)})
      text.append(number).append(" ");
    text.append(entry.picturesDecoded ? "1 " : "0 ");
    appendPicture(text, entry.pictures.small);
    appendPicture(text, entry.pictures.big);
    appendPlace(text, entry.layout.smallPicture);
    appendPlace(text, entry.layout.bigPicture);
    appendPlace(text, entry.layout.data);
    text.append(name).append("\n");
  }
  return fs::writeFileAtomic(file,
                             ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
      .ok();
}

std::filesystem::path checkedPackagesFile(const std::filesystem::path& appPath) {
  return appPath / "checked-packages.txt";
}

}  // namespace tw
