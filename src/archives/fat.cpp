/*
 * Loads an index of fixed 20-byte records into memory, changes size fields in that copy and writes
 * the copy back into the file. A record is found through a 32-bit key that a hash module computes
 * from the file name, and first_ maps that key to a record position. LoadFile has to succeed
 * before SetFileSize or SaveFile does anything, and edits reach the disk only through SaveFile.
 * Loading, reloading, saving and the standalone reader all go through parseFatLayout, whose bounds
 * checks the later pointer arithmetic relies on.
 */
#include "archives/fat.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"
#include "platform/file_io.h"

namespace tw {

FatParseResult parseFatLayout(ByteSpan image) {
  FatParseResult result;
  ByteReader in(image);
  auto magic = in.bytes(4);
  if (!magic || std::memcmp(magic->data(), "BFAT", 4) != 0) {
    result.error = FatParseError::NotAnIndex;
    return result;
  }
  // The magic matched, so from here every early return reports Damaged. The value stays Damaged on
  // success too, so callers must test layout before they look at error.
  result.error = FatParseError::Damaged;
  auto nameCount = (in.skip(4), in.i32le());
  if (!nameCount || *nameCount < 0) return result;
  // The product is taken in 64 bits: 0x10000000 names times 16 would wrap to 0 in 32 bits and pass
  // the check.
  if (uint64_t(*nameCount) * 16 > in.remaining() || !in.skip(size_t(*nameCount) * 16))
    return result;
  if (!in.skip(8)) return result;
  auto recordCount = in.i32le();
  if (!recordCount || *recordCount < 0) return result;
  if (uint64_t(*recordCount) * kFatRecordSize > in.remaining()) return result;
  // The layout keeps the offset in 32 bits. It is at least 24 even with no name fields, which lets
  // ReloadOffsets take 0 to mean that nothing was parsed.
  if (in.position() > UINT32_MAX) return result;
  result.layout =
      FatLayout{static_cast<uint32_t>(in.position()), static_cast<uint32_t>(*recordCount)};
  return result;
}

// The module hands its result back by overwriting the second parameter, which goes in as 0.
std::optional<uint32_t> fatHash(CCAsm& hasher, std::string_view name) {
  std::vector<CCAsm::Param> params{std::string(name), int32_t{0}};
  if (!hasher.Execute(params)) return std::nullopt;
  const auto* h = std::get_if<int32_t>(&params[1]);
  if (!h) return std::nullopt;
  // The cast keeps the bits: a hash of -1 becomes 0xFFFFFFFF, the form in which loadU32le reads
  // the keys.
  return static_cast<uint32_t>(*h);
}

std::unique_ptr<CCAsm> loadFatHashModule() {
  auto module = std::make_unique<CCAsm>();
  if (!module->LoadFromRes("FATHASH.CA")) return nullptr;
  return module;
}

namespace {

// The error of a file operation on the index, with the cause of the file layer's step that
// failed (which may have been on the new file written beside it).
FatError fileError(FatFault fault, std::string operation, const std::filesystem::path& path,
                   const Error& cause) {
  return {fault, Error{std::move(operation), path, cause.code}};
}

}  // namespace

CFat::CFat() : hash_(std::make_unique<CCAsm>()) {
  // A module that does not load shows up later: no hash can be computed, so nothing is set.
  hash_->LoadFromRes("FATHASH.CA");
}

// A null argument is replaced by an empty module, so hash_ can be dereferenced everywhere without
// a check.
CFat::CFat(std::unique_ptr<CCAsm> hashModule)
    : hash_(hashModule ? std::move(hashModule) : std::make_unique<CCAsm>()) {}

void CFat::debug(std::string text) {
  if (trace_.size() >= kTraceLimit) trace_.pop_front();
  trace_.push_back(std::move(text));
}

// Leaves path_ and layout_ alone, because ReloadOffsets needs both after the drop, and again on a
// later retry.
void CFat::drop() {
  loaded_ = false;
  records_.clear();
  first_.clear();
}

bool CFat::takeRecords(ByteSpan image, const FatLayout& layout) {
  size_t bytes = size_t(layout.recordCount) * kFatRecordSize;
  if (size_t(layout.recordsOffset) + bytes > image.size()) return false;
  records_.assign(image.begin() + layout.recordsOffset,
                  image.begin() + layout.recordsOffset + std::ptrdiff_t(bytes));
  first_.clear();
  first_.reserve(layout.recordCount);
  // try_emplace keeps the earliest position of a repeated key: keys A, B, A map A to 0 and B to 1,
  // so the record at 2 is never the one edited.
  for (uint32_t i = 0; i < layout.recordCount; ++i)
    first_.try_emplace(loadU32le(records_.data() + size_t(i) * kFatRecordSize + kFatKeyOffset), i);
  layout_ = layout;
  loaded_ = true;
  return true;
}

// The old state is cleared before the read, so a failed load cannot leave the previous index in
// use. With layout_ zeroed, ReloadOffsets also refuses until a load succeeds.
FatStatus CFat::LoadFile(const std::filesystem::path& filename) {
  drop();
  layout_ = {};
  path_ = filename;
  auto image = fs::readFile(filename);
  if (!image) return fileError(FatFault::Unreadable, "read", filename, image.error());
  auto parsed = parseFatLayout(*image);
  if (!parsed.layout)
    return FatError{
        parsed.error == FatParseError::Damaged ? FatFault::Damaged : FatFault::NotAnIndex,
        Error{"read", filename, 0}};
  if (!takeRecords(*image, *parsed.layout))
    return FatError{FatFault::Damaged, {"read", filename, 0}};
  return Done{};
}

bool CFat::ReloadOffsets() {
  if (path_.empty() || layout_.recordsOffset == 0) return false;  // never loaded
  FatLayout expected = layout_;
  drop();
  auto image = fs::readFile(path_);
  if (!image) return false;
  auto parsed = parseFatLayout(*image);
  // Both values must match what was loaded; on a mismatch layout_ keeps the old ones, so the next
  // attempt is held to the same layout.
  if (!parsed.layout || parsed.layout->recordsOffset != expected.recordsOffset ||
      parsed.layout->recordCount != expected.recordCount)
    return false;
  return takeRecords(*image, expected);
}

std::optional<size_t> CFat::findRecord(std::string_view name) {
  auto key = fatHash(*hash_, name);
  if (!key) return std::nullopt;
  auto it = first_.find(*key);
  if (it == first_.end()) return std::nullopt;
  return it->second;
}

FatSizeResult CFat::SetFileSize(std::string_view filename, uint64_t size) {
  if (!loaded_) return FatSizeResult::NotLoaded;
  auto key = fatHash(*hash_, filename);
  if (!key) {
    debug("SetFileSize->Unable to execute fathash.ca!");
    return FatSizeResult::NoHash;
  }
  // The record is looked up before the size is checked, so an oversized file without a record
  // gives NoRecord, not TooLarge.
  auto it = first_.find(*key);
  if (it == first_.end()) {
    debug("SetFileSize->File not found!");
    return FatSizeResult::NoRecord;
  }
  if (size > kFatMaxFileSize) {
    debug("SetFileSize->File too large for the index: " + std::to_string(size));
    return FatSizeResult::TooLarge;
  }
  debug("SetFileSize->File found at " + std::to_string(it->second) + " of " +
        std::to_string(layout_.recordCount));
  // The record at position 3 has its size field at byte 3 * 20 + 12 = 72 of records_. The largest
  // size let through, 2^30 - 1, doubles to 2^31 - 2 and still fits a signed field.
  storeU32le(records_.data() + size_t(it->second) * kFatRecordSize + kFatSizeFieldOffset,
             static_cast<uint32_t>(size * 2));
  return FatSizeResult::Set;
}

// Returns the field as stored, so a file set to 1000 bytes reads back as 2000.
std::optional<int32_t> CFat::sizeField(std::string_view name) {
  if (!loaded_) return std::nullopt;
  auto pos = findRecord(name);
  if (!pos) return std::nullopt;
  return static_cast<int32_t>(
      loadU32le(records_.data() + *pos * kFatRecordSize + kFatSizeFieldOffset));
}

FatStatus CFat::SaveFile() {
  if (!loaded_) return FatError{FatFault::NotLoaded, {"write", path_, 0}};
  // Start from the file as it is now, so every byte outside the records stays what it is.
  auto image = fs::readFile(path_);
  if (!image) return fileError(FatFault::Unreadable, "read", path_, image.error());
  auto parsed = parseFatLayout(*image);
  if (!parsed.layout || parsed.layout->recordsOffset != layout_.recordsOffset ||
      parsed.layout->recordCount != layout_.recordCount)
    return FatError{FatFault::Changed, {"read", path_, 0}};
  // The check above makes this copy fit: the image was just parsed with the same offset and count,
  // and records_ holds exactly count * 20 bytes. Record bytes on disk are replaced whatever they
  // hold now.
  std::memcpy(image->data() + layout_.recordsOffset, records_.data(), records_.size());
  if (Status written = fs::writeFileAtomic(path_, *image); !written)
    return fileError(FatFault::Unwritable, "write", path_, written.error());
  return Done{};
}

std::optional<Bytes> buildFatImage(const std::vector<std::pair<std::string, uint32_t>>& files,
                                   CCAsm& hasher, const std::vector<std::string>& nameFields) {
  Bytes out;
  out.reserve(24 + 16 * nameFields.size() + kFatRecordSize * files.size());
  out.insert(out.end(), {'B', 'F', 'A', 'T'});
  appendU32le(out, 0x00010002);
  appendU32le(out, static_cast<uint32_t>(nameFields.size()));
  for (const auto& field : nameFields) {
    // The cut comes after the conversion, so it counts Windows-1252 bytes, and the 16th byte of
    // the field stays zero.
    std::string text = utf8ToCp1252(field).substr(0, 15);
    uint8_t padded[16] = {};
    std::copy(text.begin(), text.end(), padded);
    out.insert(out.end(), padded, padded + 16);
  }
  appendU32le(out, 0x5A5A0001);
  appendU32le(out, 0x5A5A0002);
  appendU32le(out, static_cast<uint32_t>(files.size()));
  uint32_t index = 0;
  for (const auto& [name, size] : files) {
    auto key = fatHash(hasher, name);
    if (!key) return std::nullopt;
    appendU32le(out, *key);
    // The position in the low bits makes the filler differ between records: record 2 gets
    // 0xA0000002, 0xB0000002 and 0xC0000002.
    appendU32le(out, 0xA0000000u | index);
    appendU32le(out, 0xB0000000u | index);
    appendU32le(out, size * 2);
    appendU32le(out, 0xC0000000u | index);
    ++index;
  }
  return out;
}

std::optional<int32_t> readFatSizeField(ByteSpan image, std::string_view name, CCAsm& hasher) {
  auto parsed = parseFatLayout(image);
  if (!parsed.layout) return std::nullopt;
  auto key = fatHash(hasher, name);
  if (!key) return std::nullopt;
  // Scanning from the front returns the first match, the same record that CFat picks through
  // first_.
  for (uint32_t i = 0; i < parsed.layout->recordCount; ++i) {
    const uint8_t* record =
        image.data() + parsed.layout->recordsOffset + size_t(i) * kFatRecordSize;
    if (loadU32le(record + kFatKeyOffset) == *key)
      return static_cast<int32_t>(loadU32le(record + kFatSizeFieldOffset));
  }
  return std::nullopt;
}

}  // namespace tw
