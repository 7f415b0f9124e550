#pragma once
// The fault of a backup package that cannot be saved: creating the new file beside it (named
// "<backup>.tw-...") and renaming it over the backup both fail; reading the old one still works.
#include <string>

#include "platform/file_io.h"

namespace tw::test {

inline bool backupWriteFails(fs::FileOp op, const fs::Path& path, const fs::Path& backup) {
  if (path.parent_path() != backup.parent_path()) return false;
  if (op == fs::FileOp::Rename && path == backup) return true;
  const std::string name = path.filename().string();
  const std::string sibling = backup.filename().string() + ".tw-";
  return name.compare(0, sibling.size(), sibling) == 0 &&
         (op == fs::FileOp::Open || op == fs::FileOp::Write);
}

}  // namespace tw::test
