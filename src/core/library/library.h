#pragma once
// The stadium library: the "*.sti" packages in AppPath/packages, scanned into app.library.Stadiums
// (sorted by name, ordinal) with the current stadium found by the stored H1/H2; the checks a
// package passes before it is copied into the library, the naming of the copy, and adding a
// package named on the command line.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/program/app.h"
#include "packages/picture_decoder.h"
#include "packages/pkg_reader.h"
#include "packages/stadium_entry.h"

namespace tw {

// AppPath/packages
std::filesystem::path libraryFolder(const App& app);

// Rebuilds app.library.Stadiums from the library folder (files in ordinal order of their names) and
// sets app.library.CurrentStadium to the last entry whose identifiers equal H1/H2 (it keeps its
// previous value when none does). The scan never changes the game: what a program that changes
// it does first when nothing is current is base_install.h. A file is
// accepted only when its whole container, data area included, reads correctly (package_check.h), it
// needs no newer program, and it is not a second base package (UniqueD1 0) after one already
// accepted; every other file is left out and listed, with the reason, in
// app.library.skippedPackages (the scan shows no message for it). A file that read whole at an
// earlier scan and is still the same file, of the same size and times, is taken on its record alone
// (checked_packages.h).
// decoder: checks the preview pictures (null: not checked).
void ScanLibrary(App& app, const PictureDecoder* decoder = nullptr);
// The scan for a program that only looks (the command line's read-only commands): the same list,
// skipped files and current stadium, without writing the list of checked packages. Of the
// library only a compressed package may change (rewritten in plain form, as every scan does).
void scanLibraryOnly(App& app, const PictureDecoder* decoder = nullptr);

// The first entry of app.library.Stadiums whose UniqueD1 is 0, or null.
StadiumEntryRef findBasePackage(const App& app);

// True when path reads wholly as a package (data area included, its pictures decoded) whose
// ReqVersion is at most ProgramRevision; shows
// "ERR_NEWVERSIONREQ" when it is too new. The file is only read (a compressed package is not
// rewritten in the plain form: it may lie outside the library).
bool CheckPackageVersion(App& app, const std::filesystem::path& path);
// True when app.library.Stadiums holds an entry with the package's UniqueD1 and UniqueD2.
bool IsDuplicatePackage(App& app, const std::filesystem::path& path);
// True when the package is a base package (UniqueD1 0) and app.library.Stadiums already holds one:
// the library keeps exactly one, the game's own stadium.
bool isSecondBasePackage(App& app, const std::filesystem::path& path);

// The library naming rule. A fraction r in [0, 1) becomes the prefix: r * 10000 in single
// precision, rounded halves to even, in upper-case hexadecimal ("0" to "2710").
std::string libraryPrefix(float r);
using RandomFraction = std::function<float()>;  // draws r with 0 <= r < 1
RandomFraction defaultRandomFraction();
// Whether source already is the library file target (same text ignoring case, or the same file).
bool isSameLibraryFile(const std::filesystem::path& source, const std::filesystem::path& target);
// target when no file is there; else prefix + "_" + its name, drawn again until no file has that
// name (a package already in the library is never overwritten). nullopt when no free name was
// found.
std::optional<std::filesystem::path> freeLibraryTarget(const std::filesystem::path& target,
                                                       const RandomFraction& random);

// Makes the library folder when it is not there yet (a given app folder may hold none before
// the first add); its parent must exist. True when the folder is there.
bool ensureLibraryFolder(const App& app);

// Copies source to target: written beside it under a temporary name and renamed into place once
// complete, so the library never holds a half-written package. Refuses to replace a file.
bool copyIntoLibrary(const std::filesystem::path& source, const std::filesystem::path& target);

enum class AddResult {
  Added,
  Busy,              // "ERR_RUNNING"
  NotFound,          // "ERR_CANTFINDFILE" (path)
  AlreadyInLibrary,  // "ERR_PKGSTADFOLDER"
  NotValid,          // "ERR_NOTVALIDPKG" (after "ERR_NEWVERSIONREQ" for a package too new), or
                     // the script refusal of checkPackageScript (package_script_check.h)
  Duplicate,         // "ERR_ALREADYINSTALLED" (also a second base package)
  CopyFailed,        // "ERR_WRITEFILE" (target) or no free name
};

// Progress of an add: the window shows a progress window; the command line prints.
struct AddProgress {
  std::function<void(const std::string& caption)> go;
  std::function<void(int percent)> MaxProgress;
  std::function<void()> close;
};

struct AddOutcome {
  AddResult result = AddResult::NotValid;
  std::filesystem::path target;  // the library file written (Added)
  // What a quiet add (addPackageQuietly) did not show: the refusal's message and arguments, and
  // for a package that does not read, why (or that it needs a newer program).
  std::string key;
  MessageArgs args;
  PackageFault fault = PackageFault::None;
  bool tooNew = false;
};

// The Add command: checks and naming, then the copy; every refusal shows its message and leaves
// the library unchanged. Holds the operation lock. The caller rescans the library afterwards.
// app.library.Stadiums must hold the scanned library (for the duplicate check).
AddOutcome addPackageToLibrary(App& app, const std::filesystem::path& source,
                               const RandomFraction& random = {}, const AddProgress& progress = {});

// Where the package of a quiet add comes from.
enum class AddSource {
  Copy,    // a file anywhere: copied into the library
  Staged,  // a file already written into the library folder under a temporary name (an entry
           // of an archive): renamed to its library name; on a refusal it stays where it is,
           // for the caller to remove
};
// The add of one package of several (add_set.h): the same checks and naming as
// addPackageToLibrary, under the library name name (a file name, no folder), showing no message:
// the outcome carries the refusal's.
AddOutcome addPackageQuietly(App& app, const std::filesystem::path& source, const std::string& name,
                             AddSource from, const RandomFraction& random = {});

// A command line that names a package file: not empty, and its first non-space character is not
// "/". The path is the text with every double quote removed.
bool isPackageCommandLine(std::string_view commandLine);

// Adds the package the command line named (the path as one argument, no quotes to remove): the
// same checks and naming, with progress 5, 10, 15, 25, 35, 45, 60, 100, then asks
// "ERR_SUCCESSINSTALL" (Yes deletes the source). A path not named "*.sti" that exists (an
// archive or a folder) is added as add_set.h adds, its results shown in one message, and nothing
// is asked. outcome, when given, receives what happened.
void addPackageFromCommandLine(App& app, const std::filesystem::path& source,
                               const AddProgress& progress = {}, const RandomFraction& random = {},
                               AddOutcome* outcome = nullptr);

}  // namespace tw
