#include "core/add_package.h"

#include "platform/file_io.h"

namespace tw {

UseCaseResult<AddPackageDetail> AddPackage(App& app, const std::filesystem::path& source,
                                           const AddPackageOptions& options) {
  UseCaseResult<AddPackageDetail> out;
  fs::clearLastError();
  out.detail.added = AddPackageToLibrary(app, source, options.random);
  if (out.detail.added.result == AddResult::Added && options.rescan == LibraryRescan::AfterAdd)
    out.detail.scan = ScanLibrary(app, app.GamePath.empty(), options.decoder);
  if (out.detail.added.result != AddResult::Added || out.detail.scan != ScanResult::Ready) {
    out.status = UseCaseStatus::Failed;
    out.error = fs::lastError();
  }
  return out;
}

}  // namespace tw
