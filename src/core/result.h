// The answer of an operation for which not finding what it looks for is part of the normal
// course: a value, or a Failure that says whether the thing is simply absent (callers skip it)
// or could not be examined (callers report it). Used where absence is normal: registry keys
// and values, what is at a path, the user's JSON files. Failures that end an operation are
// exceptions instead (core/error.h).
//
//   auto key = registry.open_for_reading(hive, path);
//   if (!key) { if (key.error().is_absent()) skip...; else fail with key.error().message; }
//   auto value = (*key)->read_value("Path");
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orvelle::core {

struct Failure {
  enum class Kind {
    absent,   // nothing is there
    failure,  // anything else: access refused, unreadable, bad data, not on this platform, ...
  };

  Kind kind = Kind::failure;
  long code = 0;        // the system's error code, where there is one
  std::string message;  // says what was being done to what, and why it failed

  bool is_absent() const { return kind == Kind::absent; }
};

inline Failure absent_failure(std::string message = {}) { return {Failure::Kind::absent, 0, std::move(message)}; }
inline Failure failure(std::string message) { return {Failure::Kind::failure, 0, std::move(message)}; }

// Either a value or an error of type E (a Failure or a type derived from it). Test it before
// taking the value.
template <typename T, typename E = Failure>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // Only for a result that is not ok(); asking a successful one throws.
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

// The result of an operation that gives nothing back but may fail.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const { return error_.value(); }

 private:
  std::optional<E> error_;
};

}  // namespace orvelle::core
