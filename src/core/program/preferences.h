#pragma once
// The user's choices kept in the settings store ("DBEdit", "Locale"; settings.h reads and writes
// them) and changed in the options window.
#include <string>

namespace tw {

struct Preferences {
  bool DBEditEnabled = true;
  std::string LocaleFile;  // file name inside the language folder; empty: the default file
};

}  // namespace tw
