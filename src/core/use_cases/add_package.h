#pragma once
// The use case "add a package": a .sti file chosen by the user is checked and copied into the
// library (library.h), and the library is read again so that the program state lists it. Both
// front ends call it.
#include <filesystem>

#include "core/library/library.h"
#include "core/program/app.h"
#include "core/use_cases/use_case.h"
#include "packages/picture_decoder.h"

namespace tw {

// Whether the library in memory is read again once the package has been added.
enum class LibraryRescan {
  AfterAdd,  // app.library.Stadiums lists the new package (a program that goes on showing the
             // library)
  Never,     // the program ends right after: the copy in the folder is all that counts
};

struct AddPackageOptions {
  RandomFraction random;                    // library name prefixes (empty: the system's)
  const PictureDecoder* decoder = nullptr;  // checks the preview pictures on the rescan
  LibraryRescan rescan = LibraryRescan::AfterAdd;
};

struct AddPackageDetail {
  AddOutcome added;  // what the add did (the file written when Added)
};

// Adds source to the library of app (app.library.Stadiums must hold the scanned library: duplicates
// are refused). Done when the package was added. The game is never changed: adding needs no
// base package and installs none.
UseCaseResult<AddPackageDetail> addPackage(App& app, const std::filesystem::path& source,
                                           const AddPackageOptions& options = {});

}  // namespace tw
