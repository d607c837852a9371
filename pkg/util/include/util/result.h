// A value or the error that kept it from being made.
#ifndef SEALWRIGHT_PKG_UTIL_RESULT_H_
#define SEALWRIGHT_PKG_UTIL_RESULT_H_

#include <cstdlib>
#include <optional>
#include <utility>

#include "util/error.h"

namespace util {

// Holds either a T or a present Error, never both and never neither, so no
// caller has to invent a value to go with a failure. value() and the
// operators may only be used when ok(); used on an error they end the
// process rather than read a value that is not there.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // error must be present: a Result with neither a value nor an error would
  // say that something succeeded without saying what it made.
  Result(Error error) : error_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    if (!error_) std::abort();
  }

  bool ok() const { return value_.has_value(); }
  // The error; absent when ok().
  const Error& error() const { return error_; }

  T& value() & { return checked(); }
  const T& value() const& { return checked(); }
  T&& value() && { return std::move(checked()); }

  T& operator*() & { return checked(); }
  const T& operator*() const& { return checked(); }
  T&& operator*() && { return std::move(checked()); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &checked(); }

 private:
  T& checked() {
    if (!value_) std::abort();
    return *value_;
  }
  const T& checked() const {
    if (!value_) std::abort();
    return *value_;
  }

  std::optional<T> value_;
  Error error_;
};

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_RESULT_H_
