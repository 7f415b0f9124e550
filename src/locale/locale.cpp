#include "locale/locale.h"

namespace tw {

bool CLocale::LoadProperties(const std::filesystem::path&) { return false; }
bool CLocale::LoadFile(const std::filesystem::path&, Host&) { return false; }
std::string CLocale::GetStr(std::string_view) { return std::string(kUndefinedText); }
std::string GetMsg(CLocale& locale, std::string_view key, const MessageArgs&) { return locale.GetStr(key); }

}  // namespace tw
