#pragma once
// Per-user settings: text values addressed by application name, section and key, deletable as a
// whole per application name. On Windows they live in the registry under
// HKEY_CURRENT_USER\Software\<application>\<section>; elsewhere in an INI file whose section
// headers read "[<application>\<section>]". Names are matched without regard to case, as the
// registry does.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace tw {

struct SettingValue {
  std::string_view key;
  std::string_view value;
};

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The stored text, or nullopt when absent or when the store cannot be read.
  virtual std::optional<std::string> get(std::string_view app, std::string_view section,
                                         std::string_view key) const = 0;
  // The error when the value cannot be stored (unreadable or unwritable store, a value holding
  // a line break or NUL, a key that cannot be written).
  virtual Status set(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) = 0;
  // Several values of one section. The INI file stores them in one rewrite, so they change
  // together; elsewhere they are set one by one. The first error when any cannot be stored.
  virtual Status setValues(std::string_view app, std::string_view section,
                           std::span<const SettingValue> values);
  // Removes every section of the application. Success when nothing of it is left.
  virtual Status deleteApplication(std::string_view app) = 0;
  // Where the settings live, for messages and `status`.
  virtual std::string location() const = 0;
  // Whether the store can be read now: a value that get() does not find is then truly absent.
  virtual bool readable() const { return true; }
  // Forgets what was read, when the store keeps it: the next question reads the store afresh.
  // Called where a command begins (it loads the settings), so that another program's changes
  // made since the last command are seen.
  virtual void reload() {}
};

// Settings in an INI file. The file is read once, on the first question, and every later one is
// answered from what was read: a command asks for many values. A change reads the file afresh
// before it rewrites it (atomically), so two programs sharing it (the two editions) do not undo
// each other's writes, and later questions are answered from what it wrote. Lines it does not
// understand are kept as they are. A file that exists but cannot be read is never overwritten:
// reads give nothing and writes fail.
class IniSettingsStore : public SettingsStore {
 public:
  explicit IniSettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<std::string> get(std::string_view app, std::string_view section,
                                 std::string_view key) const override;
  Status set(std::string_view app, std::string_view section, std::string_view key,
             std::string_view value) override;
  Status setValues(std::string_view app, std::string_view section,
                   std::span<const SettingValue> values) override;
  Status deleteApplication(std::string_view app) override;
  std::string location() const override;
  // False when the file exists but cannot be read (no access, a folder in its place).
  bool readable() const override;
  void reload() override { read_ = false; }

  const std::filesystem::path& file() const { return file_; }

 private:
  using Lines = std::vector<std::string>;
  // The lines as last read or written (read now when not yet); nullopt when unreadable.
  const std::optional<Lines>& lines() const;
  // Reads the file afresh, changes its lines, writes them and keeps them.
  Status rewrite(const std::function<bool(Lines&)>& change);

  std::filesystem::path file_;
  mutable bool read_ = false;
  mutable std::optional<Lines> lines_;
};

// $XDG_CONFIG_HOME/Turfwright/settings.ini, with ~/.config when XDG_CONFIG_HOME is unset or
// not absolute.
std::filesystem::path defaultSettingsPath();

#ifdef _WIN32
// HKEY_CURRENT_USER\Software\<application>\<section>, through the wide-character calls.
std::unique_ptr<SettingsStore> openRegistrySettingsStore();
#endif

// The store the program uses: the INI file `file` when given; otherwise the registry on
// Windows and defaultSettingsPath() elsewhere.
std::unique_ptr<SettingsStore> openSettingsStore(const std::optional<std::filesystem::path>& file);

}  // namespace tw
