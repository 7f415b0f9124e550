/*
 * Turns an entry's stored name, a file's leading bytes or a fault code into text, with no archive
 * library involved. The functions share no state and depend on their arguments alone, so they may
 * be called in any order. An empty string is the answer when a name has no usable last part or the
 * bytes match no signature.
 */
#include <string_view>

#include "bundles/archive_reader.h"

namespace tw::bundles {

std::string entryBaseName(std::string_view name) {
  const size_t cut = name.find_last_of("/\\:");
  // A separator at the very end gives an empty part: "a/b/" cuts at 3 and substr(4) is empty.
  // "C:x.zip" gives "x.zip".
  std::string_view base = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (base == "." || base == "..") return {};
  return std::string(base);
}

std::string guessArchiveFormat(std::span<const uint8_t> head) {
  auto startsWith = [&](std::string_view magic, size_t at = 0) {
    // A head too short for the signature is no match; "ustar" at 257 needs 262 bytes.
    if (head.size() < at + magic.size()) return false;
    for (size_t i = 0; i < magic.size(); ++i)
      if (head[at + i] != static_cast<uint8_t>(magic[i])) return false;
    return true;
  };
  using namespace std::string_view_literals;
  if (startsWith("PK\x03\x04"sv) || startsWith("PK\x05\x06"sv)) return "ZIP";
  if (startsWith("7z\xBC\xAF\x27\x1C"sv)) return "7z";
  if (startsWith("Rar!\x1A\x07"sv)) return "RAR";
  if (startsWith("ustar"sv, 257)) return "tar";
  // The xz literal is split because the 7 would otherwise be read as another digit of the \xFD
  // escape. The sv suffix keeps its closing zero byte in the comparison.
  if (startsWith("\x1F\x8B"sv) || startsWith("BZh"sv) ||
      startsWith("\xFD"
                 "7zXZ\x00"sv))
    return "tar";
  return {};
}

const char* archiveFaultText(ArchiveFault fault) {
  switch (fault) {
    case ArchiveFault::None:
      return "read";
    case ArchiveFault::NotAnArchive:
      return "not an archive";
    case ArchiveFault::Unsupported:
      return "archives are not supported in this build";
    case ArchiveFault::Unreadable:
      return "the file cannot be read";
    case ArchiveFault::Damaged:
      return "the archive is damaged";
    case ArchiveFault::Encrypted:
      return "the archive is encrypted";
    case ArchiveFault::TooLarge:
      return "an entry is larger than any stadium package can be";
    case ArchiveFault::Bomb:
      return "the archive gives out far more than it holds (an archive bomb)";
    case ArchiveFault::TooManyEntries:
      return "the archive holds too many entries";
  }
  return "unknown";
}

}  // namespace tw::bundles
