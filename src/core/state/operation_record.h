#pragma once
// The record of an operation under way on the game. Before an installation, an uninstall or a
// restore changes anything, it writes a small file beside the backup package
// (<BackupPath>.pending) saying what it does on which stadium, flushed to the disk; it removes the
// file once it has finished without meeting any error. A record found at start-up therefore means
// that the work was cut off (a crash, a power cut, a full disk) and the game may hold part of the
// old and part of the new content: recovery.h finishes or undoes it. This file only keeps the
// record; it knows nothing of the operations that write it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/app.h"
#include "packages/stadium_entry.h"
#include "platform/byte_reader.h"

namespace tw {

enum class PendingKind {
  Install,    // InstallStadium of the stadium named
  Uninstall,  // the "/uninstall" procedure
  Restore,    // putting the game's own content back (the "restore" way out of a record)
};

// How far the operation had come. The backup package found beside the record is read in that
// light: before Restored it still holds content the game may lack and is the one authority on
// the game's own content; from Restored on, everything it held is back in the game, durably
// (archives closed and rewritten, FAT index saved, databases written, folders flushed), so an
// installation may replace it and an uninstall may delete it.
enum class PendingPhase {
  Restoring,  // putting back what the backup package holds
  Restored,   // the game holds its own content at every place of the backup; the backup may go
  Writing,    // an installation: the new backup is saved, the new stadium is being written
};

struct PendingOperation {
  PendingKind kind = PendingKind::Install;
  PendingPhase phase = PendingPhase::Restoring;
  // The stadium: the one being installed, or the one being removed (what was current). Name is
  // UTF-8 text; Package the library file it came from (empty when not known).
  int32_t UniqueD1 = 0;
  int32_t UniqueD2 = 0;
  std::string Name;
  std::filesystem::path package;
  // An installation: the stadium current when it began (H1 and H2 as the settings held them),
  // where putting back returns to. -2 when not known (records written before it was kept).
  int32_t previousD1 = -2;
  int32_t previousD2 = -2;
  // The record is there but reading it failed (an error of the disk, not a damaged record):
  // what it says is not known, so nothing may be done on it until it can be read.
  bool unread = false;

  bool operator==(const PendingOperation&) const = default;
};

// <BackupPath>.pending: one per game folder, as the backup package (game_state.h).
std::filesystem::path pendingRecordPath(const App& app);

// The record file's text and back. Parse gives nullopt for anything that is not a whole record.
// The words the record file uses for a kind and a phase ("install", "uninstall", "restore";
// "restoring", "restored", "writing"), shown as they are by the command line.
std::string_view pendingKindName(PendingKind kind);
std::string_view pendingPhaseName(PendingPhase phase);
std::string formatPendingRecord(const PendingOperation& op);
std::optional<PendingOperation> parsePendingRecord(ByteSpan text);

// The operation about a stadium record, and the uninstall of what is current now. The
// installation names the stadium current before it when app is given.
PendingOperation pendingInstallOf(const CStadiumEntry& entry);
PendingOperation pendingInstallOf(const App& app, const CStadiumEntry& entry);
PendingOperation pendingUninstallOf(const App& app, PendingKind kind);

// Held by the operation for its duration (the caller holds the operation lock).
class OperationRecord {
 public:
  // Writes the record durably. nullopt when it could not be written; nothing is shown, and the
  // operation must not change anything.
  static std::optional<OperationRecord> start(App& app, const PendingOperation& op);

  // Writes the record again, durably, with the phase the operation has reached (nothing when it
  // holds that phase already). False when it could not be written: the operation must then stop,
  // since the record on disk says less.
  [[nodiscard]] bool advance(PendingPhase phase);

  // The operation has ended. The record is removed (durably) when whole is true: every step was
  // done and none passed over a failure of the disk. Otherwise it stays for the next start.
  // False when it stays.
  bool finish(bool whole);

 private:
  OperationRecord(App& app, PendingOperation op) : app_(&app), op_(std::move(op)) {}
  App* app_;
  PendingOperation op_;
};

// The record left behind by an operation that was cut off. nullopt when there is none, or while
// another program holding the operation lock may still be working under it. A record that is
// not whole is given as a Restore of an unknown stadium: restoring is the one safe way out. One
// whose reading failed is given with Unread set.
std::optional<PendingOperation> checkInterruptedOperation(App& app);

}  // namespace tw
