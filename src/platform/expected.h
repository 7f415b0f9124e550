#pragma once
// Expected<T, E>: a value, or the error that kept it from being made. Used like std::optional
// (test it, then *, ->), with error() telling why there is no value. Done is the value of a
// result that has nothing to hand back but its success.
#include <utility>
#include <variant>

namespace tw {

struct Done {};

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: a value converts
  Expected(E error)
      : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: so does an error

  explicit operator bool() const { return state_.index() == 0; }
  T& operator*() { return std::get<0>(state_); }
  const T& operator*() const { return std::get<0>(state_); }
  T* operator->() { return &std::get<0>(state_); }
  const T* operator->() const { return &std::get<0>(state_); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

}  // namespace tw
