/*
 * Selects the script entries worth compressing early, then starts them in script order as the
 * writing moves on. Calls to before() must come with rising i, because next_ never goes back. The
 * script is held by reference and must outlive the object.
 */
#include "core/game/ahead_compression.h"

#include <utility>

#include "archives/big_collection.h"
#include "core/game/script_ops.h"

namespace tw {

AheadCompression::AheadCompression(App& app, const ScriptCollection& script,
                                   const std::vector<bool>& writable, DataCollectionRef data)
    : app_(app), script_(script), data_(std::move(data)) {
  for (size_t i = 0; i < script.size() && i < writable.size(); ++i)
    if (writable[i] && script[i] && compressesAhead(app, *script[i], data_)) entries_.push_back(i);
  before(0);
}

void AheadCompression::before(size_t i) {
  while (next_ < entries_.size() && entries_[next_] < i) ++next_;  // passed over
  while (next_ < entries_.size() && app_.game.TheBigs && !app_.game.TheBigs->ahead().full())
    compressAhead(app_, *script_[entries_[next_++]], data_);
}

}  // namespace tw
