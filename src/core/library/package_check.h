#pragma once
// Whether a package file may be taken into the library or installed. Its whole container, data
// area included, must read correctly: a package whose data area is damaged would otherwise pass
// every check that only reads its record, and be found out half-way through an installation,
// after the previous stadium's content had already been put back.
#include <filesystem>
#include <string>

#include "core/program/app.h"
#include "packages/picture_decoder.h"
#include "packages/pkg_reader.h"
#include "packages/stadium_entry.h"

namespace tw {

struct WholePackage {
  StadiumEntryRef record;  // the metadata record; null unless fault is None
  PackageFault fault = PackageFault::None;
  explicit operator bool() const { return record != nullptr; }
};

// Reads path wholly (data entries read and dropped, one piece at a time). writeBackPlain: a
// compressed package may be rewritten in the plain form (library files only). decoder: checks
// the preview pictures (null: not checked).
[[nodiscard]] WholePackage readWholePackage(App& app, const std::filesystem::path& path,
                                            bool writeBackPlain,
                                            const PictureDecoder* decoder = nullptr);

// For the installation, before it changes anything: true when entry.Filename still reads
// wholly as a package with entry's identity. Otherwise shows "ERR_READFILE" with the path and
// gives false.
[[nodiscard]] bool checkPackageBeforeInstall(App& app, const CStadiumEntry& entry);

}  // namespace tw
