#pragma once
// Small but valid game databases, built in memory, for the sandbox game and for tests. They have
// the layouts the stadium updates rely on and recognisable bytes everywhere else, so a test can
// tell which bytes an update touched.
#include <cstdint>
#include <string_view>

#include "database/stadium_db.h"
#include "platform/byte_reader.h"

namespace tw {

struct SampleLanguageDbLayout {
  // Index entries; entry 4872 is the one at byte 39032.
  std::int32_t entryCount = 4900;
  // The entry that carries StadiumNameKey (-1: none). The others carry keys 10000000 + i and
  // point at texts "String <i>"; records follow the index in entry order.
  std::int32_t nameEntry = 4872;
};

Bytes makeSampleLanguageDb(std::string_view utf8Name, const SampleLanguageDbLayout& layout = {});

// A main database whose base offset (at byte 40) is base; the property record sits at
// base + 112 and 64 pattern bytes follow it.
Bytes makeSampleMainDb(const StadiumProperties& properties, std::uint32_t base = 256);

}  // namespace tw
