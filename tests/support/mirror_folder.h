#pragma once
// Puts a kept folder back over a working copy before each run of a fault sweep. Only what
// differs is written: between two runs most of a game and a program folder stay as they were,
// and writing all of it again (which the next run's flushes then had to wait for) took about a
// quarter of each run.
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace tw::test {

// Makes `to` hold what `from` holds: the same folders and files, the same bytes, times and
// permissions; anything else in `to` is removed.
inline void mirrorFolder(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace stdfs = std::filesystem;
  std::error_code ec;
  stdfs::create_directories(to);
  stdfs::permissions(to, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
  // What the run left behind: gone from `from`, or a file where a folder belongs (or the other
  // way round). Listed first, since removing while listing would disturb the listing.
  std::vector<stdfs::path> extra;
  for (auto it = stdfs::recursive_directory_iterator(to);
       it != stdfs::recursive_directory_iterator(); ++it) {
    // A run may have left a folder read-only; its permissions are put back at the end.
    if (it->is_directory())
      stdfs::permissions(it->path(), stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    const stdfs::path source = from / it->path().lexically_relative(to);
    const stdfs::file_status status = stdfs::status(source, ec);
    if (!stdfs::exists(status) || stdfs::is_directory(status) != it->is_directory()) {
      extra.push_back(it->path());
      if (it->is_directory()) it.disable_recursion_pending();
    }
  }
  for (const auto& path : extra) stdfs::remove_all(path);
  std::vector<std::pair<stdfs::path, stdfs::perms>> folders;
  for (const auto& item : stdfs::recursive_directory_iterator(from)) {
    const stdfs::path target = to / item.path().lexically_relative(from);
    const stdfs::perms perms = item.status().permissions();
    if (item.is_directory()) {
      stdfs::create_directory(target);
      folders.emplace_back(target, perms);
      continue;
    }
    if (!stdfs::exists(target) || stdfs::file_size(target) != item.file_size() ||
        fs::readFile(target).take() != fs::readFile(item.path()).take()) {
      stdfs::permissions(target, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
      stdfs::remove(target);  // mingw's copy_file does not overwrite
      stdfs::copy_file(item.path(), target);
    }
    // A later start may tell a changed file by its time: the copy keeps the kept file's.
    const auto written = item.last_write_time();
    if (stdfs::last_write_time(target) != written) stdfs::last_write_time(target, written);
    if (stdfs::status(target).permissions() != perms) stdfs::permissions(target, perms);
  }
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    if (stdfs::status(folder->first).permissions() != folder->second)
      stdfs::permissions(folder->first, folder->second);
}

}  // namespace tw::test
