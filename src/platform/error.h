#pragma once
// One error value for everything that can fail on the way to the disk: what was done, to which
// file, and the system's error number, from which the cause shown to the user is derived ("disk
// full", "permission denied", "is a folder"). Results that carry it cannot be dropped silently.
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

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

// A value, or the error that kept it from being had. Reads like std::optional: test it, then
// take the value with * or ->; error() says what failed when there is none.
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : held_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: as optional
  Expected(Error error) : held_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: likewise

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return std::get<0>(held_); }
  const T& operator*() const& { return std::get<0>(held_); }
  T&& operator*() && { return std::get<0>(std::move(held_)); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  const Error& error() const { return std::get<1>(held_); }
  // Success, or the error: for a caller that only hands the outcome on.
  Status status() const { return ok() ? Status() : Status(error()); }
  template <typename U>
  T valueOr(U&& otherwise) const& {
    return ok() ? std::get<0>(held_) : static_cast<T>(std::forward<U>(otherwise));
  }
  // As optionals compare: a value with a value; no value equals no value, whatever the error.
  friend bool operator==(const Expected& a, const T& b) { return a.ok() && *a == b; }
  friend bool operator==(const Expected& a, const Expected& b) {
    return a.ok() == b.ok() && (!a.ok() || *a == *b);
  }
  // The value, or nothing: for a caller that keeps only whether it was had.
  std::optional<T> take() && {
    if (!ok()) return std::nullopt;
    return std::get<0>(std::move(held_));
  }

 private:
  std::variant<T, Error> held_;
};

}  // namespace tw
