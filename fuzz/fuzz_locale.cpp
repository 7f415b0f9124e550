// The language file loader on any file, then lookups and formatting with its keys.
#include <algorithm>

#include "fuzz_support.h"
#include "locale/locale.h"

using namespace tw;

TW_FUZZ_TARGET(locale) {
  const auto path = fuzz::writeScratch("language.txt", ByteSpan(data, size));
  CLocale header;
  header.LoadProperties(path);

  CLocale locale;
  const bool loaded = bool(locale.LoadFile(path));
  TW_FUZZ_CHECK(locale.entryCount() >= 0);
  if (!loaded) return 0;
  const MessageArgs args = {"one", "%1", "%%", "", "five", "6", "7", "8", "9%"};
  const auto keys = locale.keys();
  size_t asked = 0;
  for (const std::string& key : keys) {
    if (++asked > 64) break;
    locale.GetStr(key);
    GetMsg(locale, key, args);
  }
  // A key the file does not hold (the fuzzer learns any fixed key, so look first).
  const std::string absent = "NO SUCH KEY \x01";
  if (std::find(keys.begin(), keys.end(), absent) == keys.end())
    TW_FUZZ_CHECK(locale.GetStr(absent) == kUndefinedText);
  for (auto it = keys.rbegin(); it != keys.rend() && asked++ < 128; ++it) GetMsg(locale, *it, {});
  return 0;
}
