#pragma once
// How the failures of the files this program reads and writes are told to the user. The archive,
// index, buffer and language-file classes hand back what failed and why and show nothing; the
// use cases turn those results into their messages here, and only here, so a situation reads
// the same wherever it arises.
#include <filesystem>
#include <string_view>

#include "archives/big_collection.h"
#include "archives/fat.h"
#include "locale/locale.h"
#include "platform/error.h"
#include "platform/host.h"
#include "platform/messenger.h"

namespace tw {

// The FAT index cannot be used before a change: "ERR_READFILE" with its path for a file that
// cannot be read or is damaged, "CHECK_INDEXDAMAGED" for one that is no index at all (a
// package's bytes written over it).
void showIndexLoadError(const Messenger& messenger, const FatError& error);
// The FAT index at path cannot be read (not found, or not read back): "ERR_READFILE".
void showIndexUnreadable(const Messenger& messenger, const std::filesystem::path& path);
// A failed save of the FAT index: "ERR_WRITEFILE" with its path; nothing when none was loaded.
void showIndexSaveError(const Messenger& messenger, const FatError& error);
// Gives the index the new size of an archive entry just read or written. False, with
// "ERR_WRITEFILE" and the index's path, when the index holds a record for it that cannot take
// the size (the hash module does not run, the size does not fit): the index would then tell the
// game a size the archive no longer holds. A name without a record, or no index loaded, is no
// failure: the index then says nothing about that entry.
bool recordEntrySize(const Messenger& messenger, CFat& fat, std::string_view name, uint64_t size);

// An archive that could not be opened: "ERR_OPENBIG" with its path when it is no usable BIG
// archive, classed as severity says (a caller that passes the place over and goes on gives
// Severity::Warning). Nothing for a run-time error (missing or locked file).
void showArchiveOpenError(const Messenger& messenger, const BigOpenError& error,
                          Severity severity = Severity::Error);
// "ERR_CLOSEBIG" once for each archive that could not be closed whole.
void showArchiveCloseErrors(const Messenger& messenger, const BigCloseResult& result);

// A file of the game that could not be written: "ERR_WRITEFILE" with its path.
void showWriteError(const Messenger& messenger, const Error& error);

// The fixed title of the language loader's messages: no language is usable yet.
inline constexpr std::string_view kLocaleErrorTitle = "Turfwright";
// Each problem of a language file's load, in fixed English words under kLocaleErrorTitle: an
// unreadable file as a warning, a line as an error with its number and text.
void showLanguageFileProblems(Host& host, const std::filesystem::path& file,
                              const LocaleLoad& load);

}  // namespace tw
