#include "core/library/package_check.h"

namespace tw {

WholePackage readWholePackage(App& app, const std::filesystem::path& path, bool writeBackPlain,
                              const PictureDecoder* decoder) {
  CPkgReader reader(decoder, [&app] { app.messenger().pumpEvents(); });
  reader.writeBackPlain = writeBackPlain;
  const PackageCheck check = reader.loadWhole(path);
  if (!check.ok()) return {nullptr, check.fault};
  return {reader.StadiumEntry, PackageFault::None};
}

bool checkPackageBeforeInstall(App& app, const CStadiumEntry& entry) {
  // The library file was read when the library was scanned, but it may have been replaced or
  // damaged since; what is installed is what the file holds now.
  WholePackage now = readWholePackage(app, entry.Filename, false);
  if (now && now.record->UniqueD1 == entry.UniqueD1 && now.record->UniqueD2 == entry.UniqueD2)
    return true;
  app.messenger().show(Icon::Exclamation, Buttons::Ok, "ERR_READFILE", {entry.Filename.string()});
  return false;
}

}  // namespace tw
