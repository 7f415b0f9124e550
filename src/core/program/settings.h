#pragma once
// The per-user settings of the program: "DBEdit" and "Locale" in GameKey\Settings under the
// application name ProgramTitle. The current stadium's identifiers "H1" and "H2" belong to one
// game folder and live in its state folder, beside its backup (game_state.h); they were kept in
// GameKey\Current of the settings before, which only the move of that former state still reads.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/app.h"

namespace tw {

// Reads "DBEdit" and "Locale" into app.preferences.DBEditEnabled and app.preferences.LocaleFile
// (defaults: true, ""), read afresh from the store.
void LoadSettings(App& app);
// Writes DBEditEnabled as "True"/"False" and LocaleFile unchanged. False when the store refused.
bool SaveSettings(App& app);

// The current stadium's identifiers; -2 for each one not stored (or not a number).
struct CurrentStadiumIds {
  int32_t h1 = -2;
  int32_t h2 = -2;
};
// Of the game in use: the file beside app.paths.BackupPath.
CurrentStadiumIds loadCurrentStadiumIds(const App& app);
// The same, but nullopt when the settings or the game's current-stadium file cannot be read (a
// folder or an unreadable file where the file should be, or one cut short): then what is
// current is unknown, which is not "nothing". unreadable, when given, receives that file.
std::optional<CurrentStadiumIds> readCurrentStadiumIds(const App& app,
                                                       std::filesystem::path* unreadable = nullptr);
bool saveCurrentStadiumIds(App& app, int32_t h1, int32_t h2);

// Removes the game's current stadium (nothing is installed, as on a first start).
bool forgetCurrentStadium(App& app);

// The file of a state folder that holds its current stadium ("H1=…" and "H2=…" lines), read
// and replaced whole.
std::filesystem::path currentStadiumFile(const std::filesystem::path& stateFolder);
CurrentStadiumIds readCurrentStadiumIds(const std::filesystem::path& stateFolder);
// The same, telling a file that is not there ({-2, -2}) from one that cannot be read whole
// (nullopt).
std::optional<CurrentStadiumIds> readCurrentStadiumRecord(const std::filesystem::path& stateFolder);
bool writeCurrentStadiumIds(const std::filesystem::path& stateFolder, CurrentStadiumIds ids);
// The identifiers as the former layout kept them, in GameKey\Current of the settings.
CurrentStadiumIds loadLegacyCurrentStadiumIds(const App& app);

// Removes every setting of the program (both editions), as uninstall does.
bool deleteAllSettings(App& app);

// The stored "DBEdit" text as a boolean: "True"/"False" in any case, a number is true when not
// zero; anything else (or nothing) is the default, true.
bool parseDbEdit(const std::optional<std::string>& stored);
// A stored identifier: a decimal 32-bit integer, else -2.
int32_t parseStoredId(const std::optional<std::string>& stored);

std::string settingsSection(const EditionProfile& edition);  // GameKey\Settings
std::string currentSection(const EditionProfile& edition);   // GameKey\Current

}  // namespace tw
