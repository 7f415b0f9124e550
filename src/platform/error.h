#pragma once
// One error value for everything that can fail on the way to the disk: what was done, to which
// file, and the system's error number, from which the cause shown to the user is derived ("disk
// full", "permission denied", "is a folder"). Results that carry it cannot be dropped silently.
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace tw {

enum class ErrorCause {
  DiskFull,
  PermissionDenied,
  IsFolder,
  NotFound,
  ReadOnly,
  InputOutput,
  Damaged,  // the bytes were read but are not what they must be (cut short, wrong format)
  Other,
};

struct Error {
  std::string operation;  // "open", "read", "write", "flush", "truncate", "rename", "remove", ...
  std::filesystem::path path;  // the file or folder it was done to
  int code = 0;  // the system's error number (errno values); 0: the content was at fault

  ErrorCause cause() const;
  // Whether the disk failed (or refused): not a file that is not there, a folder where a file was
  // looked for, or content at fault. Work that passes over such an error is not whole.
  bool diskFailed() const;
};

// The language-file key that names a cause ("CAUSE_DISKFULL", ...); CAUSE_OTHER takes the code.
const char* causeKey(ErrorCause cause);

// Success, or the error that stopped the work.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: an error converts to a failed status
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace tw
