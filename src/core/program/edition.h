#pragma once
// What differs between the two editions (FIFA 2004 and Total Club Manager 2004), and the
// constants both share. The window programs pick their edition at build time (see
// built_edition.h); the command-line program picks it at run time with --edition.
#include <string_view>

#include "core/program/version.h"

namespace tw {

struct EditionProfile {
  std::string_view Name;     // "fifa" or "tcm": the --edition word
  std::string_view GameKey;  // prefix of every settings section; message key of the game's title
  std::string_view GameExeName;      // the game's executable, relative to GamePath
  std::string_view GameWindowTitle;  // the game's main window title
  std::string_view GameRegistryKey;  // key under HKEY_LOCAL_MACHINE holding "Install Dir"
  std::string_view BackupFileName;   // backup package, next to the program
};

inline constexpr EditionProfile kFifaEdition{
    "fifa",           "GAME_FIFA", "fifa2004.exe", "FIFA 2004", "SOFTWARE\\EA SPORTS\\FIFA 2004",
    "backup_fifa.stb"};

inline constexpr EditionProfile kTcmEdition{"tcm",
                                            "GAME_TCM",
                                            "tcm2004.exe",
                                            "Total Club Manager 2004",
                                            "SOFTWARE\\EA SPORTS\\Total Club Manager 2004",
                                            "backup_tcm.stb"};

// The edition named by an --edition word ("fifa", "tcm"), or nullptr.
inline const EditionProfile* editionByName(std::string_view name) {
  if (name == kFifaEdition.Name) return &kFifaEdition;
  if (name == kTcmEdition.Name) return &kTcmEdition;
  return nullptr;
}

// Program constants, the same in both editions.
inline constexpr std::string_view ProgramTitle = "Turfwright";  // settings application name
inline constexpr int MinLocaleVersion = 26;                     // lowest accepted REQVER
inline constexpr std::string_view DefaultLocaleFile = "en-us.txt";

}  // namespace tw
