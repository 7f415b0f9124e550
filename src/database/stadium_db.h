#pragma once
// Making the game show the installed stadium: its name in the twelve language databases and
// its capacity, home team and year built in the main game database. Every change goes through
// the whole-file update of db_file.h, and a file the update cannot make sense of stays as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/byte_reader.h"

namespace tw {

// The language databases, in the order they are updated; each is "data\cmn\fe\<code>.db".
inline constexpr std::array<std::string_view, 12> LanguageCodes = {
    "brp", "dut", "eng", "fre", "ger", "ita", "jpn", "kor", "pol", "por", "spa", "swe"};
inline constexpr std::string_view kMainDbName = "data\\cmn\\fifa.db";
std::string languageDbName(std::string_view code);  // "data\cmn\fe\" + code + ".db"

// Language database layout: N at 48, index entry i (key, record offset) at 56 + 8 i.
inline constexpr std::int32_t StadiumNameKey = 20000080;
inline constexpr std::int64_t kLanguageDbCountOffset = 48;
inline constexpr std::int64_t kLanguageDbIndexOffset = 56;
// Where the stadium-name entry normally stands (index entry 4872); tested before the scan.
inline constexpr std::int64_t kStadiumNameEntryOffset = 39032;
// Encoded name plus its padding must fit this many bytes.
inline constexpr std::size_t kNameBufferSize = 100;

// Main database layout: base offset B at 40, the 64-bit property record at B + 112.
inline constexpr std::int64_t kMainDbBaseOffset = 40;
inline constexpr std::int64_t kPropertyRecordOffset = 112;
// Field widths of the property record (smallest whole number not below log2 of each limit).
inline constexpr int kCapacityBits = 18;    // log2(200001)
inline constexpr int kHomeTeamIdBits = 18;  // log2(200001)
inline constexpr int kUnusedBits = 2;       // log2(3)
inline constexpr int kYearBuiltBits = 11;   // log2(2004)

struct StadiumProperties {
  std::int32_t capacity = 0;
  std::int32_t homeTeamId = 0;
  std::int32_t yearBuilt = 0;
  bool operator==(const StadiumProperties&) const = default;
};

// The name as the language databases store it: UTF-8 built one UTF-16 code unit at a time (a
// character beyond U+FFFF becomes its two surrogates, three bytes each), so that é is C3 A9 and
// € is E2 82 AC. Bytes of name that are not valid UTF-8 are taken as Windows-1252 characters.
struct EncodedName {
  Bytes body;                   // text followed by 0-3 zero bytes up to a multiple of 4
  std::int32_t textLength = 0;  // L: the text bytes alone
};
// nullopt when text and padding would not fit the 100-byte name buffer.
std::optional<EncodedName> encodeStadiumName(std::string_view utf8Name);

// The 8 bytes of the property record: capacity in bits 0-17, home team in 18-35, 0 in 36-37,
// year built in 38-48, 0 in 49-63 (bit 0 = the top bit of byte 0). Each value keeps only its low
// bits; a negative value is stored as 0.
std::array<std::uint8_t, 8> packStadiumProperties(std::int32_t homeTeamId, std::int32_t capacity,
                                                  std::int32_t yearBuilt);

// In-memory updates of one image; false leaves image unchanged.
// The name record is found at byte 39032 when that index entry carries StadiumNameKey, else by
// scanning the index; it is resized in place and every index offset greater than its own moves
// by the change in size. Fails when the image is too short for byte 39032, when no entry carries
// the key, or when any count, offset or length read from the image does not fit it.
bool setNameInImage(Bytes& image, std::string_view utf8Name);
bool setPropertiesInImage(Bytes& image, std::int32_t homeTeamId, std::int32_t capacity,
                          std::int32_t yearBuilt);

// The stadium-name record as a language database stores it: its length field and the text with
// its padding, byte for byte. nullopt when the image holds no readable record.
struct StoredName {
  std::int32_t textLength = 0;
  Bytes body;
};
std::optional<StoredName> readStoredName(ByteSpan languageDb);
// Puts a stored record back as it was read (readStoredName), moving the index as setNameInImage
// does. false (image unchanged) as for setNameInImage, or when the body is not textLength
// rounded up to a multiple of 4.
bool setStoredNameInImage(Bytes& image, const StoredName& stored);
// The 8 bytes of the main database's property record, as stored; and putting them back.
std::optional<std::array<std::uint8_t, 8>> readPropertyRecord(ByteSpan mainDb);
bool setPropertyRecordInImage(Bytes& image, const std::array<std::uint8_t, 8>& record);

// File update. No message is shown; on false the files are unchanged. Each of the twelve
// language databases below gameFolder gets change, with its code ("eng", ...); all are
// attempted, and the result is true only when all succeeded.
bool updateLanguageDatabases(const std::filesystem::path& gameFolder,
                             const std::function<bool(std::string_view code, Bytes&)>& change);

// Readers, for checking what the updates wrote. nullopt when the image does not hold a readable
// record (found the same way the updates find it).
std::optional<std::string> readStadiumName(ByteSpan languageDb);
std::optional<StadiumProperties> readStadiumProperties(ByteSpan mainDb);

}  // namespace tw
