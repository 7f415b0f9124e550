#include "archives/big_compress_ahead.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "archives/big.h"
#include "codec/codec.h"

namespace tw {

CompressAhead::~CompressAhead() {
  drop();
}

bool CompressAhead::worthIt(uint64_t size) {
  // From 32 MiB on an entry's own 2 MiB pieces fill the cores. Below it, the two blocks held
  // and the entry in hand stay under three times that.
  return size > 0 && size < uint64_t(codec::kSmallPieceSize * codec::kPiecesToFillCores);
}

void CompressAhead::start(std::string key, Bytes content) {
  // The oldest job is the one for an entry already passed over.
  if (jobs_.size() >= kMaxJobs) {
    jobs_.front().block.wait();
    jobs_.pop_front();
  }
  try {
    auto held = std::make_shared<Bytes>(std::move(content));
    // The content goes as soon as it is compressed: a held job keeps only its block.
    jobs_.push_back({std::move(key), std::async(std::launch::async, [held] {
                       Bytes block = compressForArchive(*held);
                       Bytes().swap(*held);
                       return block;
                     })});
  } catch (const std::exception&) {
    // No thread (or no memory for one): the entry is compressed when it is written.
  }
}

std::optional<Bytes> CompressAhead::take(const std::string& key) {
  // Another key: the entry written before the one a job is for. The jobs stay.
  const auto job =
      std::find_if(jobs_.begin(), jobs_.end(), [&](const Job& j) { return j.key == key; });
  if (job == jobs_.end()) return std::nullopt;
  std::future<Bytes> block = std::move(job->block);
  jobs_.erase(job);
  try {
    return block.get();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void CompressAhead::drop() {
  for (Job& job : jobs_) job.block.wait();
  jobs_.clear();
}

}  // namespace tw
