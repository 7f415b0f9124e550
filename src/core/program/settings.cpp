/*
 * Moves the preferences between app.preferences and the settings store, and keeps the installed
 * stadium's identifiers in a small text file in the game's state folder. The functions that take
 * an App find that folder as the parent of BackupPath and pass it to those that take a folder.
 * readCurrentStadiumRecord does the reading for them and tells a missing file from an unreadable
 * one; readCurrentStadiumIds with a folder gives up that difference and returns -2 for both
 * halves. Malformed values become defaults instead of errors.
 */
#include "core/program/settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/text_case.h"
#include "platform/text_trim.h"

namespace tw {

std::string settingsSection(const EditionProfile& edition) {
  return std::string(edition.GameKey) + "\\Settings";
}

std::string currentSection(const EditionProfile& edition) {
  return std::string(edition.GameKey) + "\\Current";
}

bool parseDbEdit(const std::optional<std::string>& stored) {
  if (!stored) return true;
  std::string_view text = trimBlanks(*stored);
  if (equalsIgnoringCase(text, "true")) return true;
  if (equalsIgnoringCase(text, "false")) return false;
  // strtod needs a terminated string, which a view into the stored text does not promise.
  std::string copy(text);
  char* end = nullptr;
  double number = std::strtod(copy.c_str(), &end);
  // The whole text must be one finite number: "0" gives false and "2" true, while "0 km" stops
  // early and falls to the default, true.
  if (!copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(number))
    return number != 0.0;
  return true;
}

int32_t parseStoredId(const std::optional<std::string>& stored) {
  if (!stored) return -2;
  std::string_view text = trimBlanks(*stored);
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text and fit 32 bits: "12" gives 12, while "12a", "+12" and
  // "3000000000" give -2.
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return -2;
  return value;
}

void LoadSettings(App& app) {
  // A command begins here: what another program stored since the last one counts.
  app.settings().reload();
  const std::string section = settingsSection(app.edition());
  app.preferences.DBEditEnabled = parseDbEdit(app.settings().get(ProgramTitle, section, "DBEdit"));
  app.preferences.LocaleFile = app.settings().get(ProgramTitle, section, "Locale").value_or("");
}

bool SaveSettings(App& app) {
  const std::string section = settingsSection(app.edition());
  // "True" and "False" are spellings that parseDbEdit reads back to the same value.
  const SettingValue values[] = {{"DBEdit", app.preferences.DBEditEnabled ? "True" : "False"},
                                 {"Locale", app.preferences.LocaleFile}};
  return app.settings().setValues(ProgramTitle, section, values).ok();
}

std::filesystem::path currentStadiumFile(const std::filesystem::path& stateFolder) {
  return stateFolder / "current-stadium.txt";
}

std::optional<CurrentStadiumIds> readCurrentStadiumRecord(
    const std::filesystem::path& stateFolder) {
  const std::filesystem::path file = currentStadiumFile(stateFolder);
  std::error_code ec;
  // Nothing there at all: nothing is installed in this game.
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec)))
    return CurrentStadiumIds{};
  auto bytes = fs::readFile(file);
  if (!bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::optional<std::string> h1;
  std::optional<std::string> h2;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    // Even the last line needs its newline, as writeCurrentStadiumIds writes it. Otherwise
    // "H2=123" cut to "H2=12" would read as a valid but wrong identifier.
    if (nl == std::string_view::npos) return std::nullopt;  // cut short: not a whole file
    const std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (line.starts_with("H1=")) h1 = std::string(line.substr(3));
    if (line.starts_with("H2=")) h2 = std::string(line.substr(3));
  }
  // Other lines are ignored and the last of a repeated key counts; a key without a line leaves its
  // half at -2.
  return CurrentStadiumIds{parseStoredId(h1), parseStoredId(h2)};
}

CurrentStadiumIds readCurrentStadiumIds(const std::filesystem::path& stateFolder) {
  return readCurrentStadiumRecord(stateFolder).value_or(CurrentStadiumIds{});
}

bool writeCurrentStadiumIds(const std::filesystem::path& stateFolder, CurrentStadiumIds ids) {
  // Both halves of the identity in one file, replaced whole, so they never disagree.
  const std::string text = "H1=" + std::to_string(ids.h1) + "\nH2=" + std::to_string(ids.h2) + "\n";
  return fs::writeFileAtomic(currentStadiumFile(stateFolder),
                             ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
      .ok();
}

CurrentStadiumIds loadCurrentStadiumIds(const App& app) {
  if (app.paths.BackupPath.empty()) return {};
  // BackupPath must not end in a separator: parent_path would then give the backup folder itself,
  // and the file would be looked for inside it.
  return readCurrentStadiumIds(app.paths.BackupPath.parent_path());
}

std::optional<CurrentStadiumIds> readCurrentStadiumIds(const App& app,
                                                       std::filesystem::path* unreadable) {
  if (!app.settings().readable()) {
    if (unreadable) *unreadable = app.settings().location();
    return std::nullopt;
  }
  if (app.paths.BackupPath.empty()) return CurrentStadiumIds{};
  const std::filesystem::path folder = app.paths.BackupPath.parent_path();
  std::optional<CurrentStadiumIds> ids = readCurrentStadiumRecord(folder);
  // unreadable is written only when the result is nullopt; on success the caller's path keeps its
  // old value.
  if (!ids && unreadable) *unreadable = currentStadiumFile(folder);
  return ids;
}

bool saveCurrentStadiumIds(App& app, int32_t h1, int32_t h2) {
  // Without a backup path there is no state folder to write to, so saving fails, while
  // forgetCurrentStadium succeeds because nothing is stored.
  if (app.paths.BackupPath.empty()) return false;
  return writeCurrentStadiumIds(app.paths.BackupPath.parent_path(), {h1, h2});
}

bool forgetCurrentStadium(App& app) {
  if (app.paths.BackupPath.empty()) return true;
  const std::filesystem::path file = currentStadiumFile(app.paths.BackupPath.parent_path());
  // A file that is already gone counts as forgotten, so calling this twice succeeds.
  return !fs::fileExists(file) || fs::removeFile(file);
}

CurrentStadiumIds loadLegacyCurrentStadiumIds(const App& app) {
  const std::string section = currentSection(app.edition());
  return {parseStoredId(app.settings().get(ProgramTitle, section, "H1")),
          parseStoredId(app.settings().get(ProgramTitle, section, "H2"))};
}

bool deleteAllSettings(App& app) {
  return app.settings().deleteApplication(ProgramTitle).ok();
}

}  // namespace tw
