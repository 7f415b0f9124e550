// The settings store in the registry: HKEY_CURRENT_USER\Software\<application>\<section>, text
// values (REG_SZ). Names and values are UTF-8 in the program and UTF-16 in the registry.
#include <windows.h>

#include <cerrno>
#include <string>

#include "platform/path_text.h"
#include "platform/settings_store.h"
#include "platform/win32_text.h"

namespace tw {

namespace {

std::wstring keyOf(std::string_view app, std::string_view section) {
  std::string name = "Software\\";
  name.append(app);
  if (!section.empty()) {
    name += '\\';
    name.append(section);
  }
  return win32::wideFromUtf8(name);
}

class RegistrySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> get(std::string_view app, std::string_view section,
                                 std::string_view key) const override {
    const std::wstring sub = keyOf(app, section);
    const std::wstring name = win32::wideFromUtf8(key);
    DWORD size = 0;
    LSTATUS s = RegGetValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                             nullptr, &size);
    if (s != ERROR_SUCCESS) return std::nullopt;  // not there, or the key cannot be read
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    s = RegGetValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &size);
    if (s != ERROR_SUCCESS) return std::nullopt;
    // size counts the terminating NUL, which RegGetValueW guarantees.
    value.resize(size >= sizeof(wchar_t) ? size / sizeof(wchar_t) - 1 : 0);
    return win32::utf8FromWide(value);
  }

  Status set(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override {
    // A REG_SZ ends at its first NUL: such a value would come back cut short.
    if (value.find('\0') != std::string_view::npos) return failure("set", app, section, 0);
    const std::wstring sub = keyOf(app, section);
    const std::wstring name = win32::wideFromUtf8(key);
    const std::wstring text = win32::wideFromUtf8(value);
    const LSTATUS s = RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), REG_SZ,
                                      text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    if (s != ERROR_SUCCESS) return failure("set", app, section, s);
    return {};
  }

  Status deleteApplication(std::string_view app) override {
    const std::wstring sub = keyOf(app, {});
    LSTATUS s = RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
    if (s == ERROR_SUCCESS) s = RegDeleteKeyW(HKEY_CURRENT_USER, sub.c_str());
    if (s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND) return {};
    return failure("delete", app, {}, s);
  }

  std::string location() const override { return "HKEY_CURRENT_USER\\Software"; }

 private:
  // What failed, on which key: the registry's status as the cause (0: the value was at fault).
  static Error failure(const char* operation, std::string_view app, std::string_view section,
                       LSTATUS status) {
    std::string key = "HKEY_CURRENT_USER\\Software\\";
    key.append(app);
    if (!section.empty()) {
      key += '\\';
      key.append(section);
    }
    return Error{std::string("registry ") + operation, pathFromUtf8(key),
                 status == ERROR_ACCESS_DENIED ? EACCES
                 : status == 0                 ? 0
                                               : EIO};
  }
};

}  // namespace

std::unique_ptr<SettingsStore> openRegistrySettingsStore() {
  return std::make_unique<RegistrySettingsStore>();
}

}  // namespace tw
