#pragma once
// Which library files the scan has already read whole, remembered between starts. Reading every
// package's data area on every start costs as much as the library is large (gigabytes for a
// large one); a file whose stamp (size, times, file identity) is the one it had when it read
// correctly is taken on its record alone. Nothing is lost by trusting it: an installation reads
// the package whole again before it changes anything (package_check.h).
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/file_stamp.h"

namespace tw {

class CheckedPackages {
 public:
  // The list kept at file; empty when there is none, or it is damaged or of another version (the
  // scan then reads every package whole, as without a list).
  static CheckedPackages load(const std::filesystem::path& file);

  // Whether the library file named name read whole when it had stamp.
  bool has(const std::string& name, const fs::FileStamp& stamp) const;
  void set(const std::string& name, const fs::FileStamp& stamp);
  // Forgets every name not among those still in the library.
  void keepOnly(const std::set<std::string>& present);

  bool changed() const { return changed_; }
  // Writes the list beside file and renames it over; false when that failed (the next scan then
  // reads more packages whole, nothing else).
  [[nodiscard]] bool save(const std::filesystem::path& file) const;

 private:
  std::map<std::string, fs::FileStamp> stamps_;
  bool changed_ = false;
};

// Where the library's list is kept: beside the library folder, not in it.
std::filesystem::path checkedPackagesFile(const std::filesystem::path& appPath);

}  // namespace tw
