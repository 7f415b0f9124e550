#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/trash.h"

namespace tw::fs {

namespace {

namespace stdfs = std::filesystem;

std::optional<dev_t> deviceOf(const stdfs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_dev;
}

stdfs::path homeTrash() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/') return stdfs::path(data) / "Trash";
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  return stdfs::path(home) / ".local" / "share" / "Trash";
}

// The highest folder above file on file's file system: where its own trash lies.
stdfs::path topDirectory(const stdfs::path& file, dev_t device) {
  stdfs::path top = file.parent_path();
  while (top.has_relative_path()) {
    const stdfs::path up = top.parent_path();
    if (deviceOf(up) != device) break;
    top = up;
  }
  return top;
}

// The path percent-encoded as the trash's records keep it: every byte but the unreserved ones
// and "/".
std::string encodedPath(const std::string& path) {
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string deletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool makeFolder(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return false;
  ::chmod(folder.c_str(), 0700);
  return true;
}

// Writes the record of file into trash's info folder under a name no other record has, and
// moves the file into files under the same name.
Status trashInto(const stdfs::path& trash, const stdfs::path& file) {
  if (!makeFolder(trash / "files") || !makeFolder(trash / "info"))
    return Error{"trash", trash, errno ? errno : EACCES};
  const std::string record = "[Trash Info]\nPath=" + encodedPath(file.string()) +
                             "\nDeletionDate=" + deletionDate() + "\n";
  const std::string stem = file.stem().string(), extension = file.extension().string();
  for (int n = 1; n < 10000; ++n) {
    const std::string name =
        n == 1 ? file.filename().string() : stem + "." + std::to_string(n) + extension;
    const stdfs::path info = trash / "info" / (name + ".trashinfo");
    // The record's name is claimed first, so that two programs never take the same one.
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Error{"trash", info, errno};
    }
    const bool written =
        ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size()) &&
        ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
      ::unlink(info.c_str());
      return Error{"write", info, writeError};
    }
    const stdfs::path target = trash / "files" / name;
    if (::access(target.c_str(), F_OK) == 0) {  // left by something else: the next name
      ::unlink(info.c_str());
      continue;
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
      const int renameError = errno;
      ::unlink(info.c_str());
      return Error{"rename", file, renameError};
    }
    return {};
  }
  return Error{"trash", trash, EEXIST};
}

}  // namespace

Status moveToTrash(const stdfs::path& given) {
  std::error_code ec;
  const stdfs::path file = stdfs::absolute(given, ec).lexically_normal();
  const std::optional<dev_t> device = deviceOf(file);
  if (!device) return Error{"trash", given, errno};
  const stdfs::path home = homeTrash();
  if (!home.empty()) {
    makeFolder(home);
    if (deviceOf(home) == device) return trashInto(home, file);
  }
  // Another file system: its own trash at its top directory, per user.
  const stdfs::path top = topDirectory(file, *device);
  return trashInto(top / (".Trash-" + std::to_string(::getuid())), file);
}

}  // namespace tw::fs
