#pragma once
// Failures are values: an operation gives its result or the message that explains what went wrong.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace tolvik {

struct Failure {
  std::string message;
};

// Nothing on success, or a failure. A failure that is dropped unread is a fault, so the compiler
// warns of a Status left unused.
struct [[nodiscard]] Status : std::optional<Failure> {
  using std::optional<Failure>::optional;
  Status(std::optional<Failure> status) : std::optional<Failure>(std::move(status)) {}
};

// A value on success, or a failure; like Status, never to be dropped unread.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}
  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace tolvik
