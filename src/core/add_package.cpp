/*
 * Adds the package first and rescans only after a successful add, handing both outcomes on in the
 * detail.
 */
#include "core/add_package.h"

#include "platform/file_io.h"

namespace tw {

UseCaseResult<AddPackageDetail> addPackage(App& app, const std::filesystem::path& source,
                                           const AddPackageOptions& options) {
  fs::clearLastError();
  AddPackageDetail detail;
  detail.added = addPackageToLibrary(app, source, options.random);
  const bool added = detail.added.result == AddResult::Added;
  if (added && options.rescan == LibraryRescan::AfterAdd)
    detail.scan = ScanLibrary(app, app.paths.GamePath.empty(), options.decoder);
  // With no rescan, scan keeps its initial Ready, so the add alone decides.
  const bool done = added && detail.scan == ScanResult::Ready;
  return ended(std::move(detail), done);
}

}  // namespace tw
