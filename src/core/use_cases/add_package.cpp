/*
 * Adds a package to the library, rescanning only when one was added and the options ask for it.
 */
#include "core/use_cases/add_package.h"

#include "platform/file_io.h"

namespace tw {

UseCaseResult<AddPackageDetail> addPackage(App& app, const std::filesystem::path& source,
                                           const AddPackageOptions& options) {
  // Drops any error left from earlier file work before the add begins.
  fs::clearLastError();
  AddPackageDetail detail;
  detail.added = addPackageToLibrary(app, source, options.random);
  const bool added = detail.added.result == AddResult::Added;
  if (added && options.rescan == LibraryRescan::AfterAdd) ScanLibrary(app, options.decoder);
  return ended(std::move(detail), added);
}

}  // namespace tw
