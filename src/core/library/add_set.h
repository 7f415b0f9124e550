#pragma once
// Adding several things at once: package files, folders and the archives players download
// packages in (bundles/archive_reader.h). Every package found, at any depth of a folder or an
// archive, goes through the same checks and naming as a single add (library.h,
// addPackageQuietly); every other file is skipped and counted. An archive's entry is written
// nowhere but into the library folder, under a temporary name, and renamed there under the
// library's naming rule from its base name alone: no name in an archive reaches outside.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bundles/archive_reader.h"
#include "core/library/library.h"
#include "core/program/app.h"

namespace tw {

enum class FoundOutcome {
  Added,
  AlreadyThere,  // in the library already (the same identity, or the very library file)
  TooNew,        // needs a newer program
  Damaged,       // does not read as a whole package (why says how)
  Encrypted,     // an archive's entry that needs a password
  Refused,       // any other refusal (a script no game takes, a full disk, ...)
};

// One package found.
struct FoundPackage {
  std::string source;  // the file, or the archive's path, "/" and the entry's name
  FoundOutcome outcome = FoundOutcome::Refused;
  std::filesystem::path target;  // Added: the library file
  std::string text;              // the result line, in the program's language
};

// A thing given that holds no package, or whose reading stopped.
struct SourceNote {
  std::filesystem::path source;
  std::string text;  // in the program's language
};

struct AddSetReport {
  std::vector<FoundPackage> found;
  std::vector<SourceNote> notes;
  uint64_t skippedFiles = 0;  // files of folders and archives that are no package
  // Every package found was added or already there, at least one was found, and nothing given
  // failed to read.
  bool allAdded() const;
  std::string summary;  // the summary line, in the program's language
};

struct AddSetOptions {
  RandomFraction random;
  bundles::ArchiveLimits limits;
  // After each thing given (done of total), and once before the first (0 of total).
  std::function<void(size_t done, size_t total)> progress;
  // Each result as it is known, before the next package is read.
  std::function<void(const FoundPackage&)> onFound;
  std::function<void(const SourceNote&)> onNote;
};

// Adds everything found in given. The caller rescans the library afterwards.
AddSetReport addPackageSet(App& app, const std::vector<std::filesystem::path>& given,
                           const AddSetOptions& options = {});

// Shows the report as one message: the line of every package found, the note of every thing given
// that held none, and the summary; an exclamation unless allAdded().
void showAddSetReport(App& app, const AddSetReport& report);

// Whether a path names what a single add takes as it is: a file named "*.sti".
bool namesPackageFile(const std::filesystem::path& path);

}  // namespace tw
