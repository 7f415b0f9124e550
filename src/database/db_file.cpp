/*
 * Edits database files as whole images in memory. An update reads the file completely, hands the
 * image to the caller's change function and writes it back only if that returns true. The helpers
 * for numbers, inserted bytes and bit fields work on such images and report a bad range through
 * their result instead of touching memory outside it.
 */
#include "database/db_file.h"

#include <limits>
#include <string>
#include <vector>

namespace tw {

std::optional<Bytes> ReadFileBytes(fs::File& file, std::int64_t start, std::int64_t length) {
  auto size = file.size();
  if (!size || start < 0 || std::uint64_t(start) > *size) return std::nullopt;
  std::uint64_t available = *size - std::uint64_t(start);
  std::uint64_t count = length == -1 ? available : std::uint64_t(length);
  // A start equal to the file size passes the check above but leaves nothing to read, so it fails
  // here as an empty result.
  if (length < -1 || count > available || count == 0) return std::nullopt;
  if (count > std::numeric_limits<std::size_t>::max()) return std::nullopt;
  Bytes out(static_cast<std::size_t>(count));
  if (!file.readAt(std::uint64_t(start), out)) return std::nullopt;
  return out;
}

namespace {

bool fits4(std::size_t size, std::int64_t offset) {
  // The offset is compared with the size first, so the subtraction cannot wrap. With 10 bytes,
  // offset 6 fits and 7 does not.
  return offset >= 0 && std::uint64_t(offset) <= size && size - std::uint64_t(offset) >= 4;
}

}  // namespace

std::optional<std::int32_t> ReadLong(ByteSpan image, std::int64_t offset) {
  if (!fits4(image.size(), offset)) return std::nullopt;
  return static_cast<std::int32_t>(loadU32le(image.data() + offset));
}

bool WriteLong(std::span<std::uint8_t> image, std::int64_t offset, std::int32_t value) {
  if (!fits4(image.size(), offset)) return false;
  storeU32le(image.data() + offset, static_cast<std::uint32_t>(value));
  return true;
}

std::optional<Bytes> InsertBytes(ByteSpan image, std::size_t count, std::size_t position) {
  if (position > image.size()) return std::nullopt;
  Bytes out;
  out.reserve(image.size() + count);
  out.insert(out.end(), image.begin(), image.begin() + std::ptrdiff_t(position));
  out.insert(out.end(), count, 0);
  out.insert(out.end(), image.begin() + std::ptrdiff_t(position), image.end());
  return out;
}

bool SetBits(std::span<bool> bits, int start, std::int32_t value, int width) {
  if (start < 0 || width < 0 || std::size_t(start) > bits.size() ||
      bits.size() - std::size_t(start) < std::size_t(width))
    return false;
  // Fills the field from its last bit backwards: value 5 in width 4 becomes 0101.
  for (int k = width - 1; k >= 0; --k) {
    bits[std::size_t(start) + std::size_t(k)] = value % 2 == 1;
    value /= 2;
  }
  return true;
}

Bytes PackBits(std::span<const bool> bits) {
  if (bits.empty()) return {};
  // An empty span has returned already, since size() - 1 would wrap. Nine bits take 8 / 8 + 1 = 2
  // bytes.
  Bytes out((bits.size() - 1) / 8 + 1, 0);
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] + (1u << (7 - i % 8)));
  return out;
}

std::int32_t UnsignedCharCode(std::int16_t code) {
  // For example, -1 becomes 65535.
  return code < 0 ? code + 65536 : code;
}

bool updateDatabaseFile(const fs::Path& path, const std::function<bool(Bytes& image)>& change) {
  std::optional<Bytes> image;
  {
    // Opening for reading never creates the file, so a missing database stays missing.
    auto file = fs::File::open(path, fs::File::Mode::Read);
    if (!file) return false;
    image = ReadFileBytes(*file, 0, -1);
  }
  if (!image || !change(*image)) return false;
  return fs::writeFileAtomic(path, *image).ok();
}

bool updateDatabaseFiles(std::span<const DatabaseUpdate> updates) {
  bool all = true;
  std::vector<Bytes> images;
  images.reserve(updates.size());  // the spans below point into it
  std::vector<fs::FileImage> changed;
  for (const DatabaseUpdate& update : updates) {
    std::optional<Bytes> image;
    if (auto file = fs::File::open(update.path, fs::File::Mode::Read))
      image = ReadFileBytes(*file, 0, -1);
    if (!image || !update.change(*image)) {
      all = false;
      continue;
    }
    images.push_back(std::move(*image));
    changed.push_back({update.path, ByteSpan(images.back().data(), images.back().size())});
  }
  // The write stands first so that it still runs when all is false; swapped, && would skip the
  // files that did change.
  return fs::writeFilesAtomic(changed) && all;
}

}  // namespace tw
