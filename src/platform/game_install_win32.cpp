// Where the game is installed, on Windows: the "Install Dir" value of the edition's key under
// HKEY_LOCAL_MACHINE, read through the wide-character calls.
#include <windows.h>

#include <string>

#include "platform/game_install.h"
#include "platform/path_text.h"
#include "platform/win32_text.h"

namespace tw {

namespace {

// The text of one value in one view of the registry, or nullopt.
std::optional<std::wstring> readText(HKEY root, const std::wstring& keyPath,
                                     const std::wstring& valueName, REGSAM view, DWORD& type) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
    return std::nullopt;
  std::optional<std::wstring> result;
  DWORD size = 0;
  LSTATUS s = RegQueryValueExW(key, valueName.c_str(), nullptr, &type, nullptr, &size);
  if (s == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
    // One character more than asked for: a stored value need not end with its NUL.
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(buffer.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key, valueName.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS) {
      buffer.resize(size / sizeof(wchar_t));
      // A multi-string's first string; any text up to its first NUL.
      if (auto end = buffer.find(L'\0'); end != std::wstring::npos) buffer.resize(end);
      result = std::move(buffer);
    }
  }
  RegCloseKey(key);
  return result;
}

std::wstring expandEnvironment(const std::wstring& text) {
  const DWORD need = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  if (need == 0) return text;
  std::wstring expanded(need, L'\0');
  const DWORD got = ExpandEnvironmentStringsW(text.c_str(), expanded.data(), need);
  if (got == 0 || got > need) return text;
  expanded.resize(got - 1);
  return expanded;
}

}  // namespace

std::string CRegistry::Value() {
  HKEY root = ClassKey ? static_cast<HKEY>(ClassKey) : HKEY_LOCAL_MACHINE;
  const std::wstring keyPath = win32::wideFromUtf8(SectionKey);
  const std::wstring valueName = win32::wideFromUtf8(ValueKey);
  // The games are 32-bit programs and write the 32-bit view (Wow6432Node on 64-bit Windows);
  // an installer that wrote the 64-bit view is found too.
  for (REGSAM view : {REGSAM(KEY_WOW64_32KEY), REGSAM(KEY_WOW64_64KEY)}) {
    DWORD type = 0;
    auto text = readText(root, keyPath, valueName, view, type);
    if (!text) continue;
    ValueType = type;
    return win32::utf8FromWide(type == REG_EXPAND_SZ ? expandEnvironment(*text) : *text);
  }
  return Default;
}

std::filesystem::path GetGameInstallDir(std::string_view registryKey,
                                        const std::filesystem::path& /*winePrefix*/) {
  CRegistry reg;
  reg.SectionKey = std::string(registryKey);
  reg.ValueKey = "Install Dir";
  const std::string dir = normaliseInstallDir(reg.Value());
  return pathFromUtf8(dir);
}

}  // namespace tw
