#include "core/game/install_plan.h"

#include "packages/pkg_reader.h"
#include "platform/file_io.h"

namespace tw {

InstallPlan::InstallPlan(const CStadiumEntry& entry, DataCollectionRef data)
    : data_(data ? std::move(data) : std::make_shared<DataCollection>()) {
  // The collection is this plan's own: letting an item go must not reach a record that shares it.
  data_ = std::make_shared<DataCollection>(*data_);
  lastUse_.assign(data_->size(), 0);
  std::vector<bool> used(data_->size(), false);
  replaceIndex_.reserve(entry.Script.size());
  for (size_t i = 0; i < entry.Script.size(); ++i) {
    const int32_t ri = entry.Script[i] ? entry.Script[i]->ReplaceIndex : -1;
    replaceIndex_.push_back(ri);
    if (ri < 0 || static_cast<size_t>(ri) >= data_->size()) continue;
    lastUse_[static_cast<size_t>(ri)] = i;
    used[static_cast<size_t>(ri)] = true;
  }
  // A data entry no script entry writes is never needed.
  for (size_t k = 0; k < used.size(); ++k)
    if (!used[k]) (*data_)[k] = nullptr;
}

bool PackageData::current(const fs::Path& path) const {
  const auto now = fs::fileStamp(path);
  return data && stamp && now && *stamp == *now;
}

PackageData readPackageData(const Messenger& messenger, const CStadiumEntry& entry) {
  PackageData out;
  // Taken first: a file changed while it is read then no longer matches it.
  out.stamp = fs::fileStamp(entry.Filename);
  CPkgReader reader(nullptr, [&messenger] { messenger.pumpEvents(); });
  // The entries stay in the file until they are written: a large package is never held whole.
  if (reader.Load(entry.Filename, PackageRead::DataInPlace))
    out.data = std::move(reader.StadiumEntry->data);
  return out;
}

std::optional<InstallPlan> InstallPlan::load(App& app, const CStadiumEntry& entry,
                                             const PackageData* known) {
  if (known && known->current(entry.Filename)) return InstallPlan(entry, known->data);
  PackageData read = readPackageData(app.messenger(), entry);
  if (!read.data) return std::nullopt;
  return InstallPlan(entry, std::move(read.data));
}

BinaryDataRef InstallPlan::dataFor(size_t i) const {
  if (i >= replaceIndex_.size()) return nullptr;
  const int32_t ri = replaceIndex_[i];
  if (ri < 0 || static_cast<size_t>(ri) >= data_->size()) return nullptr;
  return (*data_)[static_cast<size_t>(ri)];
}

void InstallPlan::written(size_t i) {
  if (i >= replaceIndex_.size()) return;
  const int32_t ri = replaceIndex_[i];
  if (ri < 0 || static_cast<size_t>(ri) >= data_->size()) return;
  if (lastUse_[static_cast<size_t>(ri)] <= i) (*data_)[static_cast<size_t>(ri)] = nullptr;
}

}  // namespace tw
