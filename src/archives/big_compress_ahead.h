#pragma once
// CompressAhead: compresses the content of the next compressed entry an installation writes
// while the entry before it is compressed, so the pieces of both share the cores (an entry below
// 32 MiB has fewer pieces than a machine has cores). It only computes: the entry is written
// when its turn comes, in the order the installation writes, with the bytes compressForArchive
// would give it then. Two jobs at most are under way or held: the entry written next and the one
// after it.
#include <deque>
#include <future>
#include <optional>
#include <string>

#include "platform/file_io.h"

namespace tw {

class CompressAhead {
 public:
  CompressAhead() = default;
  ~CompressAhead();
  CompressAhead(const CompressAhead&) = delete;
  CompressAhead& operator=(const CompressAhead&) = delete;

  // Whether content of that size is worth compressing ahead: one that fills the cores in pieces
  // of its own gains nothing and would only hold a second entry in memory.
  static bool worthIt(uint64_t size);
  // Whether two jobs are held (a start now drops the oldest).
  bool full() const { return jobs_.size() >= kMaxJobs; }
  // Starts compressing content for key (what identifies the place and the data written there);
  // the oldest job is dropped first when two are held.
  void start(std::string key, Bytes content);
  // The block of the job for key, once it has ended (the job is then done with); nullopt when
  // no job is for key (the others stay), or when it failed (out of memory).
  std::optional<Bytes> take(const std::string& key);
  // Waits for the jobs under way and lets them go.
  void drop();

 private:
  static constexpr size_t kMaxJobs = 2;
  struct Job {
    std::string key;
    std::future<Bytes> block;
  };
  std::deque<Job> jobs_;
};

}  // namespace tw
