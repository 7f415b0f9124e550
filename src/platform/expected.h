#pragma once
// Expected<T, E>: a value, or the error that kept it from being had. Reads like std::optional:
// test it, then take the value with * or ->; error() says what failed when there is none. E is
// the file layer's Error unless a format names its own (a FAT index's fault and its Error, ...).
// Done is the value of a result that has nothing to hand back but its success.
#include <concepts>
#include <optional>
#include <utility>
#include <variant>

#include "platform/error.h"

namespace tw {

struct Done {};

template <typename T, typename E = Error>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : held_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: as optional
  Expected(E error) : held_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: likewise

  bool ok() const { return held_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& operator*() & { return std::get<0>(held_); }
  const T& operator*() const& { return std::get<0>(held_); }
  T&& operator*() && { return std::get<0>(std::move(held_)); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  const E& error() const { return std::get<1>(held_); }
  // Success, or the error: for a caller that only hands the outcome on.
  Status status() const requires std::same_as<E, Error> {
    return ok() ? Status() : Status(error());
  }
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
  std::variant<T, E> held_;
};

}  // namespace tw
