// The stadium updates on any database image. First byte: bit 0 chooses the main database
// (properties) over a language database (name). Then the name, or the three numbers, then the
// image. An update that fails leaves the image as it was; one that succeeds reads back.
#include "database/stadium_db.h"
#include "fuzz_support.h"

using namespace tw;

namespace {

bool plainAscii(const std::string& s) {
  for (char c : s)
    if (c <= 0 || c == 0x7F) return false;
  return true;
}

}  // namespace

TW_FUZZ_TARGET(database) {
  fuzz::Input in(data, size);
  const bool mainDb = in.u8() & 1;
  if (mainDb) {
    const auto team = int32_t(in.u32()), capacity = int32_t(in.u32()), year = int32_t(in.u32());
    Bytes image = in.restBytes();
    const Bytes original = image;
    const auto before = readStadiumProperties(image);
    if (!setPropertiesInImage(image, team, capacity, year)) {
      TW_FUZZ_CHECK(image == original);
      return 0;
    }
    TW_FUZZ_CHECK(image.size() == original.size() && before.has_value());
    auto after = readStadiumProperties(image);
    TW_FUZZ_CHECK(after.has_value());
    auto fits = [](int32_t v, int bits) { return v >= 0 && v < (int32_t(1) << bits); };
    if (fits(capacity, kCapacityBits)) TW_FUZZ_CHECK(after->capacity == capacity);
    if (fits(team, kHomeTeamIdBits)) TW_FUZZ_CHECK(after->homeTeamId == team);
    if (fits(year, kYearBuiltBits)) TW_FUZZ_CHECK(after->yearBuilt == year);
    return 0;
  }
  const std::string name = in.text(120);
  Bytes image = in.restBytes();
  const Bytes original = image;
  if (!setNameInImage(image, name)) {
    TW_FUZZ_CHECK(image == original);
    return 0;
  }
  // (The old name may be unreadable, as damaged text, while its record is sound: no check.)
  const auto after = readStadiumName(image);
  TW_FUZZ_CHECK(after.has_value());
  if (plainAscii(name)) TW_FUZZ_CHECK(*after == name);
  // A second update finds the record it wrote.
  Bytes twice = image;
  TW_FUZZ_CHECK(setNameInImage(twice, "Estadio"));
  TW_FUZZ_CHECK(readStadiumName(twice) == std::optional<std::string>("Estadio"));
  return 0;
}
