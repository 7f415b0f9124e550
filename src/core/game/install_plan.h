#pragma once
// The data one installation (or one restore from a backup package) works with, kept apart from
// the package records, which stay plain values: for every script entry the data entry it writes,
// and the backup buffers the installation fills before it overwrites anything. Data entries are
// let go as soon as no script entry still to be written needs them (one that no script entry
// writes at once), so a large package does not stay in memory whole until the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/program/app.h"
#include "packages/binary_data.h"
#include "packages/stadium_entry.h"
#include "platform/file_stamp.h"

namespace tw {

// A package's data entries as one operation reads them, once (ranges of the file, copied from
// there when they are written), with the version of the file read: the plan, the check before
// the first change and the installation work from the same read while the file is that version.
struct PackageData {
  DataCollectionRef data;  // null: the file could not be read
  std::optional<fs::FileStamp> stamp;
  // Read, and the file at path still that version.
  bool current(const fs::Path& path) const;
};
// messenger: kept responsive while the file is read.
PackageData readPackageData(const Messenger& messenger, const CStadiumEntry& entry);

class InstallPlan {
 public:
  // A plan for entry's script over data (its data entries, addressed by ReplaceIndex).
  InstallPlan(const CStadiumEntry& entry, DataCollectionRef data);

  // Reads entry.Filename again, its data entries as ranges of the file (copied from there when
  // they are written). nullopt (nothing shown) when it cannot be read. known: the entries as the
  // operation read them before, used instead while the file is still that version.
  static std::optional<InstallPlan> load(App& app, const CStadiumEntry& entry,
                                         const PackageData* known = nullptr);

  // The data entries, for the operations of one script entry (script_ops.h); items already let
  // go are null.
  const DataCollectionRef& data() const { return data_; }
  // The data script entry number i (0-based) writes; null when its ReplaceIndex lies outside the
  // data or the item was let go.
  BinaryDataRef dataFor(size_t i) const;
  // Script entry i has been carried out: the data entries no later script entry writes are let
  // go.
  void written(size_t i);

  // The backup buffers of an installation, one per data entry and one more per place that
  // shares a data entry with another place; filled while the backup is taken.
  DataCollection& backups() { return backups_; }
  void releaseBackups() { backups_ = {}; }

 private:
  DataCollectionRef data_;
  std::vector<int32_t> replaceIndex_;  // per script entry (-1 for an entry that is missing)
  std::vector<size_t> lastUse_;        // per data entry: the last script entry that writes it
  DataCollection backups_;
};

}  // namespace tw
