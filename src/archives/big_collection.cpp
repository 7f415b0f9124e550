/*
 * Looks an archive up among the open ones before opening it, and owns each through a unique_ptr,
 * so the plain pointers handed out stay valid while the vector grows.
 */
#include "archives/big_collection.h"

#include <filesystem>
#include <system_error>

namespace tw {

CBigCollection::~CBigCollection() {
  (void)CloseAll();
}

CBig* CBigCollection::findBig(const fs::Path& Filename) const {
  for (const auto& big : bigs_)
    if (big->archivePath() == Filename) return big.get();
  // The file system is asked only when no path text matches; an error, such as a missing file,
  // counts as no match.
  for (const auto& big : bigs_) {
    std::error_code ec;
    if (std::filesystem::equivalent(big->archivePath(), Filename, ec) && !ec) return big.get();
  }
  return nullptr;
}

Expected<CBig*, BigOpenError> CBigCollection::LoadBig(const fs::Path& Filename) {
  if (CBig* found = findBig(Filename)) return found;
  auto big = std::make_unique<CBig>();
  if (BigOpenResult opened = big->OpenBig(Filename); !opened) return opened.error();
  bigs_.push_back(std::move(big));
  return bigs_.back().get();
}

BigCloseResult CBigCollection::CloseAll() {
  ahead_.drop();
  BigCloseResult result;
  while (!bigs_.empty()) {
    if (Status closed = bigs_.back()->CloseBig(); !closed)
      result.failures.push_back(closed.error());
    bigs_.pop_back();
  }
  return result;
}

}  // namespace tw
