#pragma once
// CBigCollection: the archives opened during one installation or uninstallation. Each archive
// is opened and its index read once, however many script entries use it, and all are closed
// together at the end.
#include <memory>
#include <vector>

#include "archives/big.h"
#include "platform/file_io.h"
#include "platform/messenger.h"

namespace tw {

class CBigCollection {
 public:
  explicit CBigCollection(const Messenger& messenger) : messenger_(&messenger) {}
  ~CBigCollection();
  CBigCollection(const CBigCollection&) = delete;
  CBigCollection& operator=(const CBigCollection&) = delete;

  // The open archive for that path (a native path the caller has resolved), opening it first
  // when needed. nullptr when it cannot be opened: a file that is not a usable BIG archive is
  // reported ("ERR_OPENBIG" with the path), a run-time error (missing or locked file) is not. A
  // failed archive is not remembered; the next call tries again. The pointer stays valid until
  // CloseAll. failure: how the report is classed (a caller that passes the place over and goes
  // on gives Severity::Warning).
  CBig* LoadBig(const fs::Path& Filename, Severity failure = Severity::Error);
  // Closes every archive, the last opened first, and empties the set. A failure to close is
  // reported by the archive itself; the others are closed all the same. False when any archive
  // could not be closed whole (its changes are then not all in its file).
  [[nodiscard]] bool CloseAll();

  size_t count() const { return bigs_.size(); }

 private:
  // The open archive that was opened under that path: the same text, or the same file reached
  // by another text (so one file never has two indexes and two free-space lists).
  CBig* findBig(const fs::Path& Filename) const;

  const Messenger* messenger_;
  std::vector<std::unique_ptr<CBig>> bigs_;
};

}  // namespace tw
