#pragma once
// The two operations of a script entry: ProcessScript writes the entry's data entry into the
// game (an entry of a BIG archive, or a loose file), ProcessBackup copies what the game holds
// at that place into the entry's backup buffer before it is overwritten. Both act only on names
// that stay inside the game folder, and only on a ReplaceIndex that lies inside the collection.
#include <optional>
#include <string>

#include "core/program/app.h"
#include "packages/script_entry.h"
#include "platform/file_io.h"

namespace tw {

// Where a script entry acts. nullopt for an "SCFS" entry and for a name that would leave the
// game folder (absolute, drive letter, leading backslash, ".." climbing out): such an entry is
// never carried out.
struct ScriptTarget {
  bool archive = false;   // an entry of the BIG archive at path; else the loose file at path
  fs::Path path;          // native path inside the game folder
  std::string entryName;  // archive entries: the index name as stored (Windows-1252)
  // Identifies the place: two entries with equal keys read and write the same bytes.
  std::string placeKey() const;
};
std::optional<ScriptTarget> resolveScriptTarget(const App& app, const CScriptEntry& entry);
// The same, with the error of a folder on the way that cannot be looked into (where
// resolveScriptTarget gives nullopt as for a name outside the game): a step that writes or reads
// the place fails on it instead of passing the place over.
Expected<std::optional<ScriptTarget>> resolveScriptTargetChecked(const App& app,
                                                                 const CScriptEntry& entry);

enum class ScriptResult {
  Skipped,     // "SCFS", a name outside the game folder, or a ReplaceIndex outside the collection
  Done,        // written (ProcessScript) or read (ProcessBackup)
  Absent,      // ProcessBackup: the loose file does not exist; the buffer stays as it was
  NoEntry,     // the archive has no entry of that name; nothing was read or written
  Failed,      // the archive could not be opened, the read or write failed (already reported), or a
               // folder on the way to the place could not be looked into
  DiskFailed,  // readScriptTarget: as Failed, but the disk failed (already reported), not the
               // content: work that passes the place over is not whole
};

// Writes item ReplaceIndex of data to the entry's place. An archive entry's FAT record gets the
// new size only once the archive entry has really been written.
ScriptResult ProcessScript(App& app, const CScriptEntry& entry, const DataCollectionRef& data);
// Fills item ReplaceIndex of backup with the game's content at the entry's place. The FAT record
// is set to the size read only when the archive entry was really read.
ScriptResult ProcessBackup(App& app, const CScriptEntry& entry, const DataCollectionRef& backup);

// Whether the entry writes into a compressed entry of an archive that is open already, with
// data small enough to gain by being compressed while the entries before it are written.
bool compressesAhead(App& app, const CScriptEntry& entry, const DataCollectionRef& data);
// Starts compressing that data (ahead_compression.h); the write itself comes in its turn and
// takes the block. Does nothing for any other entry.
void compressAhead(App& app, const CScriptEntry& entry, const DataCollectionRef& data);

// The same reads and writes with the buffer given (the installation gives a place its own backup
// slot when entries share a data entry but write to different places).
ScriptResult writeScriptTarget(App& app, const CScriptEntry& entry, const ScriptTarget& target,
                               const CBinaryData& data);
ScriptResult readScriptTarget(App& app, const CScriptEntry& entry, const ScriptTarget& target,
                              CBinaryData& into);

// Item index of a collection, or null when the collection is missing or index lies outside it.
BinaryDataRef collectionItem(const DataCollectionRef& collection, int32_t index);

}  // namespace tw
