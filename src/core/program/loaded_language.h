#pragma once
// The language the program speaks once start-up has loaded its file, and the two titles taken
// from it. The messenger (platform/messenger.h) reads it for every message.
#include <memory>
#include <string>

namespace tw {

class CLocale;  // locale/locale.h

struct LoadedLanguage {
  std::shared_ptr<CLocale> TheLocale;
  std::string GameTitle;  // message GameKey
  std::string AppTitle;   // message APP_TITLE; the title of every message
};

}  // namespace tw
