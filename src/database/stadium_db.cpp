#include "database/stadium_db.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "database/db_file.h"
#include "platform/codepage.h"
#include "platform/game_path.h"

namespace tw {

std::string languageDbName(std::string_view code) {
  return "data\\cmn\\fe\\" + std::string(code) + ".db";
}

namespace {

// The code points of UTF-8 text. A byte that does not start a well-formed sequence (overlong
// forms and encoded surrogates included) is taken as a Windows-1252 character, the program's
// rule for text that may never have been UTF-8.
std::vector<char32_t> decodeUtf8Lenient(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len = b0 < 0x80         ? 1
                      : (b0 >> 5) == 6  ? 2
                      : (b0 >> 4) == 14 ? 3
                      : (b0 >> 3) == 30 ? 4
                                        : 0;
    char32_t cp = 0;
    bool valid = len > 0 && text.size() - i >= len;
    if (valid) {
      cp = len == 1 ? b0 : char32_t(b0 & (0x7F >> len));
      for (std::size_t k = 1; k < len && valid; ++k) {
        auto b = static_cast<unsigned char>(text[i + k]);
        valid = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
      }
      constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (!valid) {
      out.push_back(cp1252ToCodePoint(b0));
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

// Where the stadium-name string record of a language database lies, every figure checked
// against the image.
struct NameRecord {
  std::int32_t entryCount = 0;  // N
  std::int64_t position = 0;    // P, the record's length field
  std::int32_t textLength = 0;  // L
  std::int64_t bodyLength = 0;  // L rounded up to a multiple of 4
};

std::optional<NameRecord> locateNameRecord(ByteSpan image) {
  auto n = ReadLong(image, kLanguageDbCountOffset);
  if (!n || *n < 0) return std::nullopt;
  const std::int64_t indexEnd = kLanguageDbIndexOffset + 8 * std::int64_t(*n);
  if (indexEnd > std::int64_t(image.size())) return std::nullopt;

  // A database too short for the usual place is not scanned either.
  auto usual = ReadLong(image, kStadiumNameEntryOffset);
  if (!usual) return std::nullopt;
  std::int64_t entry = -1;
  // The usual place counts only while it is part of the index; beyond the index the same four
  // bytes are string data that merely look like the key.
  if (*usual == StadiumNameKey && kStadiumNameEntryOffset + 8 <= indexEnd) {
    entry = kStadiumNameEntryOffset;
  } else {
    for (std::int64_t pos = kLanguageDbIndexOffset; pos < indexEnd; pos += 8) {
      if (ReadLong(image, pos) == StadiumNameKey) {
        entry = pos;
        break;
      }
    }
  }
  if (entry < 0) return std::nullopt;

  auto p = ReadLong(image, entry + 4);
  // A record inside the header or index would move the index itself when resized.
  if (!p || *p < indexEnd) return std::nullopt;
  auto len = ReadLong(image, *p);
  if (!len || *len < 0) return std::nullopt;
  const std::int64_t body = (std::int64_t(*len) + 3) / 4 * 4;
  if (*p + 4 + body > std::int64_t(image.size())) return std::nullopt;
  return NameRecord{*n, *p, *len, body};
}

void appendUnit(Bytes& out, std::int32_t c) {
  if (c < 128) {
    out.push_back(std::uint8_t(c));
  } else if (c <= 2047) {
    out.push_back(std::uint8_t(192 + c / 64));
    out.push_back(std::uint8_t(128 + c % 64));
  } else {
    out.push_back(std::uint8_t(224 + c / 4096));
    out.push_back(std::uint8_t(128 + (c % 4096) / 64));
    out.push_back(std::uint8_t(128 + c % 64));
  }
}

// The stored text back to standard UTF-8, pairing the separately encoded surrogates.
std::optional<std::string> decodeStoredName(ByteSpan text) {
  std::vector<char32_t> units;
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint8_t b0 = text[i];
    std::size_t len = b0 < 0x80         ? 1
                      : (b0 >> 5) == 6  ? 2
                      : (b0 >> 4) == 14 ? 3
                      : (b0 >> 3) == 30 ? 4
                                        : 0;
    if (len == 0 || text.size() - i < len) return std::nullopt;
    char32_t cp = len == 1 ? b0 : char32_t(b0 & (0x7F >> len));
    for (std::size_t k = 1; k < len; ++k) {
      if ((text[i + k] & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (text[i + k] & 0x3F);
    }
    units.push_back(cp);
    i += len;
  }
  std::string out;
  for (std::size_t k = 0; k < units.size(); ++k) {
    char32_t cp = units[k];
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[k + 1] - 0xDC00);
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace

std::optional<EncodedName> encodeStadiumName(std::string_view utf8Name) {
  Bytes text;
  for (char32_t cp : decodeUtf8Lenient(utf8Name)) {
    if (cp >= 0x10000) {
      char32_t v = cp - 0x10000;
      appendUnit(text, UnsignedCharCode(static_cast<std::int16_t>(0xD800 + (v >> 10))));
      appendUnit(text, UnsignedCharCode(static_cast<std::int16_t>(0xDC00 + (v & 0x3FF))));
    } else {
      appendUnit(text, UnsignedCharCode(static_cast<std::int16_t>(cp)));
    }
    if (text.size() > kNameBufferSize) return std::nullopt;
  }
  EncodedName out;
  out.textLength = static_cast<std::int32_t>(text.size());
  while (text.size() % 4 != 0) text.push_back(0);
  if (text.size() > kNameBufferSize) return std::nullopt;
  out.body = std::move(text);
  return out;
}

std::array<std::uint8_t, 8> packStadiumProperties(std::int32_t homeTeamId, std::int32_t capacity,
                                                  std::int32_t yearBuilt) {
  std::array<bool, 64> bits{};
  SetBits(bits, 0, capacity, kCapacityBits);
  SetBits(bits, kCapacityBits, homeTeamId, kHomeTeamIdBits);
  // The two bits after the home team are skipped and stay 0.
  SetBits(bits, kCapacityBits + kHomeTeamIdBits + kUnusedBits, yearBuilt, kYearBuiltBits);
  Bytes packed = PackBits(bits);
  std::array<std::uint8_t, 8> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = packed[i];
  return out;
}

namespace {

// Replaces the name record's text and padding with body (its length field becomes textLength),
// resizing it in place and moving every index offset greater than its own by the change.
bool replaceNameRecord(Bytes& image, std::int32_t textLength, ByteSpan body) {
  auto record = locateNameRecord(image);
  if (!record) return false;

  const std::int64_t p = record->position;
  const std::int64_t newBody = std::int64_t(body.size());
  const std::int64_t delta = newBody - record->bodyLength;

  // Work out every moved index offset before touching anything, so a file whose offsets would
  // leave the 32-bit range fails whole instead of half-updated.
  std::vector<std::pair<std::int64_t, std::int32_t>> moved;
  for (std::int32_t i = 0; i < record->entryCount; ++i) {
    const std::int64_t at = kLanguageDbIndexOffset + 8 * std::int64_t(i) + 4;
    const std::int32_t offset = *ReadLong(image, at);  // inside the index, checked above
    if (offset <= p || delta == 0) continue;
    const std::int64_t shifted = std::int64_t(offset) + delta;
    if (shifted > std::numeric_limits<std::int32_t>::max()) return false;
    moved.emplace_back(at, static_cast<std::int32_t>(shifted));
  }

  Bytes work;
  const auto bodyStart = static_cast<std::size_t>(p + 4);
  if (delta > 0) {
    auto grown = InsertBytes(image, static_cast<std::size_t>(delta), bodyStart);
    if (!grown) return false;
    work = std::move(*grown);
  } else {
    // The old body was checked to lie inside the image, so this shrink cannot run past its end.
    work = image;
    work.erase(work.begin() + std::ptrdiff_t(bodyStart),
               work.begin() + std::ptrdiff_t(bodyStart + static_cast<std::size_t>(-delta)));
  }
  WriteLong(work, p, textLength);
  std::copy(body.begin(), body.end(), work.begin() + std::ptrdiff_t(bodyStart));
  for (const auto& [at, offset] : moved) WriteLong(work, at, offset);
  image = std::move(work);
  return true;
}

}  // namespace

bool setNameInImage(Bytes& image, std::string_view utf8Name) {
  // The name first: one that does not fit changes nothing, whatever the image holds.
  if (!locateNameRecord(image)) return false;
  auto name = encodeStadiumName(utf8Name);
  if (!name) return false;
  return replaceNameRecord(image, name->textLength, name->body);
}

bool setStoredNameInImage(Bytes& image, const StoredName& stored) {
  if (stored.textLength < 0 || stored.body.size() != (std::size_t(stored.textLength) + 3) / 4 * 4)
    return false;
  return replaceNameRecord(image, stored.textLength, stored.body);
}

std::optional<StoredName> readStoredName(ByteSpan languageDb) {
  auto record = locateNameRecord(languageDb);
  if (!record) return std::nullopt;
  auto body = languageDb.subspan(static_cast<std::size_t>(record->position + 4),
                                 static_cast<std::size_t>(record->bodyLength));
  return StoredName{record->textLength, Bytes(body.begin(), body.end())};
}

namespace {

// Where the property record lies in a main database image; nullopt when it does not fit.
std::optional<std::size_t> propertyRecordAt(ByteSpan image) {
  auto base = ReadLong(image, kMainDbBaseOffset);
  if (!base || *base < 0) return std::nullopt;
  const std::int64_t at = std::int64_t(*base) + kPropertyRecordOffset;
  if (at + 8 > std::int64_t(image.size())) return std::nullopt;
  return static_cast<std::size_t>(at);
}

}  // namespace

std::optional<std::array<std::uint8_t, 8>> readPropertyRecord(ByteSpan mainDb) {
  auto at = propertyRecordAt(mainDb);
  if (!at) return std::nullopt;
  std::array<std::uint8_t, 8> out{};
  std::copy_n(mainDb.begin() + std::ptrdiff_t(*at), 8, out.begin());
  return out;
}

bool setPropertyRecordInImage(Bytes& image, const std::array<std::uint8_t, 8>& record) {
  auto at = propertyRecordAt(image);
  if (!at) return false;
  std::copy(record.begin(), record.end(), image.begin() + std::ptrdiff_t(*at));
  return true;
}

bool setPropertiesInImage(Bytes& image, std::int32_t homeTeamId, std::int32_t capacity,
                          std::int32_t yearBuilt) {
  return setPropertyRecordInImage(image, packStadiumProperties(homeTeamId, capacity, yearBuilt));
}

bool updateLanguageDatabases(const std::filesystem::path& gameFolder,
                             const std::function<bool(std::string_view code, Bytes&)>& change) {
  bool result = true;
  std::vector<DatabaseUpdate> updates;
  for (std::string_view code : LanguageCodes) {
    auto path = resolveGamePath(gameFolder, languageDbName(code));
    // One language failing does not keep the others from being updated.
    if (!path) {
      result = false;
      continue;
    }
    updates.push_back({*path, [&change, code](Bytes& image) { return change(code, image); }});
  }
  // The twelve files share one folder: written together, they share its flush.
  return updateDatabaseFiles(updates) && result;
}

std::optional<std::string> readStadiumName(ByteSpan languageDb) {
  auto record = locateNameRecord(languageDb);
  if (!record) return std::nullopt;
  return decodeStoredName(languageDb.subspan(static_cast<std::size_t>(record->position + 4),
                                             static_cast<std::size_t>(record->textLength)));
}

std::optional<StadiumProperties> readStadiumProperties(ByteSpan mainDb) {
  auto base = ReadLong(mainDb, kMainDbBaseOffset);
  if (!base || *base < 0) return std::nullopt;
  ByteReader reader(mainDb);
  if (!reader.seek(static_cast<std::size_t>(std::int64_t(*base) + kPropertyRecordOffset)))
    return std::nullopt;
  auto high = reader.u32be();
  auto low = reader.u32be();
  if (!high || !low) return std::nullopt;
  const std::uint64_t v = std::uint64_t(*high) << 32 | *low;
  return StadiumProperties{static_cast<std::int32_t>(v >> 46),
                           static_cast<std::int32_t>((v >> 28) & 262143),
                           static_cast<std::int32_t>((v >> 15) & 2047)};
}

}  // namespace tw
