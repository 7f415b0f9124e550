#pragma once
// CBigCollection: the archives opened during one installation or uninstallation. Each archive
// is opened and its index read once, however many script entries use it, and all are closed
// together at the end.
#include <memory>
#include <vector>

#include "archives/big.h"
#include "archives/big_compress_ahead.h"
#include "platform/error.h"
#include "platform/expected.h"
#include "platform/file_io.h"

namespace tw {

// The archives CloseAll could not close whole, each named by its error.
struct [[nodiscard]] BigCloseResult {
  std::vector<Error> failures;
  explicit operator bool() const { return failures.empty(); }
};

class CBigCollection {
 public:
  CBigCollection() = default;
  ~CBigCollection();
  CBigCollection(const CBigCollection&) = delete;
  CBigCollection& operator=(const CBigCollection&) = delete;

  // The open archive for that path (a native path the caller has resolved), opening it first
  // when needed, or why it cannot be opened. A failed archive is not remembered; the next call
  // tries again. The pointer stays valid until CloseAll.
  Expected<CBig*, BigOpenError> LoadBig(const fs::Path& Filename);
  // Closes every archive, the last opened first, and empties the set; one that fails to close
  // does not keep the others open. Fails when any archive could not be closed whole (its changes
  // are then not all in its file).
  BigCloseResult CloseAll();

  size_t count() const { return bigs_.size(); }
  // The archive for that path when it is open already; null otherwise (never opens one: opening
  // an archive compressed as a whole writes its working copy).
  CBig* openedBig(const fs::Path& Filename) const { return findBig(Filename); }
  // The next compressed entry's content compressed while the one before is; dropped by CloseAll.
  CompressAhead& ahead() { return ahead_; }

 private:
  // The open archive that was opened under that path: the same text, or the same file reached
  // by another text (so one file never has two indexes and two free-space lists).
  CBig* findBig(const fs::Path& Filename) const;

  std::vector<std::unique_ptr<CBig>> bigs_;
  CompressAhead ahead_;
};

}  // namespace tw
