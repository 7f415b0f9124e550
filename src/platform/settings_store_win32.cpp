// The settings store in the registry: HKEY_CURRENT_USER\Software\<application>\<section>, text
// values (REG_SZ). Names and values are UTF-8 in the program and UTF-16 in the registry.
#include <windows.h>

#include <string>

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
    if (s != ERROR_SUCCESS) return fail(s, false);
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = DWORD(value.size() * sizeof(wchar_t));
    s = RegGetValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr,
                     value.data(), &size);
    if (s != ERROR_SUCCESS) return fail(s, true);
    // size counts the terminating NUL, which RegGetValueW guarantees.
    value.resize(size >= sizeof(wchar_t) ? size / sizeof(wchar_t) - 1 : 0);
    lastError_.clear();
    return win32::utf8FromWide(value);
  }

  bool set(std::string_view app, std::string_view section, std::string_view key,
           std::string_view value) override {
    // A REG_SZ ends at its first NUL: such a value would come back cut short.
    if (value.find('\0') != std::string_view::npos) return false;
    const std::wstring sub = keyOf(app, section);
    const std::wstring name = win32::wideFromUtf8(key);
    const std::wstring text = win32::wideFromUtf8(value);
    const LSTATUS s = RegSetKeyValueW(HKEY_CURRENT_USER, sub.c_str(), name.c_str(), REG_SZ,
                                      text.c_str(), DWORD((text.size() + 1) * sizeof(wchar_t)));
    if (s != ERROR_SUCCESS) {
      fail(s, true);
      return false;
    }
    return true;
  }

  bool deleteApplication(std::string_view app) override {
    const std::wstring sub = keyOf(app, {});
    LSTATUS s = RegDeleteTreeW(HKEY_CURRENT_USER, sub.c_str());
    if (s == ERROR_SUCCESS) s = RegDeleteKeyW(HKEY_CURRENT_USER, sub.c_str());
    if (s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND) return true;
    fail(s, true);
    return false;
  }

  std::string location() const override { return "HKEY_CURRENT_USER\\Software"; }
  std::string lastError() const override { return lastError_; }

 private:
  // A value that is not there is no problem of the store; anything else is kept for messages.
  std::nullopt_t fail(LSTATUS status, bool always) const {
    if (always || (status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND))
      lastError_ = "registry: " + win32::errorText(DWORD(status));
    return std::nullopt;
  }

  mutable std::string lastError_;
};

}  // namespace

std::unique_ptr<SettingsStore> openRegistrySettingsStore() {
  return std::make_unique<RegistrySettingsStore>();
}

}  // namespace tw
