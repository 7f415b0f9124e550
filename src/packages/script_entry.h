#pragma once
// CScriptEntry: one step of a package's install script: one game file to replace, where it lives
// and which data entry replaces it. Texts are UTF-8 (converted from Windows-1252 when read).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "packages/binary_data.h"

namespace tw {

class CScriptEntry {
 public:
  bool FSHScript = false;    // "SCFS" entry: carried along, never carried out
  std::string BigFilename;   // archive relative to the game folder; empty for a loose file
  std::string Filename;      // name inside the archive, or loose file relative to the game
  std::string FSHName;       // "SCFS" only; carried along
  int32_t ReplaceIndex = 0;  // data entry number, counted from 0
  int32_t flags = 0;         // carried along

  // The fields that the package stores, compared.
  bool sameFields(const CScriptEntry& other) const {
    return FSHScript == other.FSHScript && BigFilename == other.BigFilename &&
           Filename == other.Filename && FSHName == other.FSHName &&
           ReplaceIndex == other.ReplaceIndex && flags == other.flags;
  }
};

using ScriptEntryRef = std::shared_ptr<CScriptEntry>;
using ScriptCollection = std::vector<ScriptEntryRef>;

}  // namespace tw
