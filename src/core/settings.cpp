/*
 * Reads and writes the program's settings through the app's settings store, under ProgramTitle and
 * a section built from the edition's game key. Preferences sit in the Settings section and the two
 * ids of the current stadium in the Current section, so editions with different keys keep separate
 * values. Stored text is parsed leniently: a missing or malformed value becomes a default, not an
 * error.
 */
#include "core/settings.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/text_case.h"
#include "platform/text_trim.h"

namespace tw {

std::string settingsSection(const EditionProfile& edition) {
  return std::string(edition.GameKey) + "\\Settings";
}

std::string currentSection(const EditionProfile& edition) {
  return std::string(edition.GameKey) + "\\Current";
}

// Missing, blank or unreadable text counts as on. A number is off only when it is zero: "0" and
// "0.0" give false, "-1" gives true.
bool parseDbEdit(const std::optional<std::string>& stored) {
  if (!stored) return true;
  std::string_view text = trimBlanks(*stored);
  if (equalsIgnoringCase(text, "true")) return true;
  if (equalsIgnoringCase(text, "false")) return false;
  std::string copy(text);
  char* end = nullptr;
  double number = std::strtod(copy.c_str(), &end);
  // The whole text has to be a number: "0 off" stops at the space and so ends as true, not as
  // zero.
  if (!copy.empty() && end == copy.c_str() + copy.size() && std::isfinite(number))
    return number != 0.0;
  return true;
}

// -2 stands for missing or unusable. The number must fill the trimmed text and fit an int32_t, so
// "12a" and "99999999999" give -2, while "-1" is returned as it is.
int32_t parseStoredId(const std::optional<std::string>& stored) {
  if (!stored) return -2;
  std::string_view text = trimBlanks(*stored);
  int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return -2;
  return value;
}

void LoadSettings(App& app) {
  const std::string section = settingsSection(app.edition());
  app.preferences.DBEditEnabled = parseDbEdit(app.settings().get(ProgramTitle, section, "DBEdit"));
  app.preferences.LocaleFile = app.settings().get(ProgramTitle, section, "Locale").value_or("");
}

bool SaveSettings(App& app) {
  const std::string section = settingsSection(app.edition());
  bool ok = app.settings().set(ProgramTitle, section, "DBEdit",
                               app.preferences.DBEditEnabled ? "True" : "False");
  // The set call stands before "&& ok" so that the locale is written even when the first write
  // failed.
  return app.settings().set(ProgramTitle, section, "Locale", app.preferences.LocaleFile) && ok;
}

CurrentStadiumIds loadCurrentStadiumIds(const App& app) {
  const std::string section = currentSection(app.edition());
  return {parseStoredId(app.settings().get(ProgramTitle, section, "H1")),
          parseStoredId(app.settings().get(ProgramTitle, section, "H2"))};
}

std::optional<CurrentStadiumIds> readCurrentStadiumIds(const App& app) {
  // Keeps a store that cannot be read apart from ids that are merely absent, which come back as
  // -2.
  if (!app.settings().readable()) return std::nullopt;
  return loadCurrentStadiumIds(app);
}

bool saveCurrentStadiumIds(App& app, int32_t h1, int32_t h2) {
  const std::string section = currentSection(app.edition());
  // Both halves of the identity in one write of the store, so they never disagree.
  const std::string first = std::to_string(h1);
  const std::string second = std::to_string(h2);
  const SettingValue ids[] = {{"H1", first}, {"H2", second}};
  return app.settings().setValues(ProgramTitle, section, ids);
}

bool deleteAllSettings(App& app) {
  return app.settings().deleteApplication(ProgramTitle);
}

}  // namespace tw
