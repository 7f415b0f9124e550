#pragma once
#include <filesystem>
#include <memory>

namespace tw::fs {

// A large file about to be replaced by a rename, held open so that its space is given back on a
// helper thread once start() is called, instead of inside the rename. Giving back the space of a
// file of a few hundred megabytes can mean a tenth of a second of waiting for the disk (a file
// system that discards freed blocks at once); that wait then overlaps the caller's next work.
// Destruction waits for the helper thread (and lets a file never started go at once). A hint:
// a file that cannot be held is simply not held, nothing fails and nothing is counted. Nothing is
// held on Windows, where a file held open cannot be replaced, nor under the crash-test seam.
class LateRelease {
 public:
  LateRelease();
  explicit LateRelease(const std::filesystem::path& path);
  LateRelease(LateRelease&& other) noexcept;
  LateRelease& operator=(LateRelease&& other) noexcept;
  LateRelease(const LateRelease&) = delete;
  LateRelease& operator=(const LateRelease&) = delete;
  ~LateRelease();

  // The file has been replaced: its last holder lets it go on the helper thread.
  void start();

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
};

}  // namespace tw::fs
