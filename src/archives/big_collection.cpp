/*
 * Keeps one CBig per file: a load first searches the open archives, and only an archive that
 * opened successfully joins the list, which closing empties from the back.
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
  // Reached only when no path matches as text; a comparison that fails counts as no match.
  for (const auto& big : bigs_) {
    std::error_code ec;
    if (std::filesystem::equivalent(big->archivePath(), Filename, ec) && !ec) return big.get();
  }
  return nullptr;
}

CBig* CBigCollection::LoadBig(const fs::Path& Filename, Severity failure) {
  if (CBig* found = findBig(Filename)) return found;
  auto big = std::make_unique<CBig>(messenger_);
  if (!big->OpenBig(Filename)) {
    if (!big->SuppressError)
      messenger_->show(failure, Icon::Stop, Buttons::Ok, "ERR_OPENBIG", {Filename.string()});
    return nullptr;
  }
  // Growing the list moves the owning pointers, not the archives, so pointers returned earlier
  // stay valid.
  bigs_.push_back(std::move(big));
  return bigs_.back().get();
}

bool CBigCollection::CloseAll() {
  bool ok = true;
  while (!bigs_.empty()) {
    if (!bigs_.back()->CloseBig()) ok = false;
    bigs_.pop_back();
  }
  return ok;
}

}  // namespace tw
