// A failure carried as a value: either absent or one line of text.
#ifndef SEALWRIGHT_UTIL_ERROR_H_
#define SEALWRIGHT_UTIL_ERROR_H_

#include <optional>
#include <string>
#include <utility>

namespace util {

class Error {
 public:
  // An absent error: the operation succeeded.
  Error() = default;

  static Error New(std::string message) { return Error(std::move(message)); }

  // Wraps an inner error as "outer: inner".
  static Error Wrap(const std::string& outer, const Error& inner) {
    return Error(outer + ": " + inner.message());
  }

  explicit operator bool() const { return message_.has_value(); }

  // The message; empty when the error is absent.
  const std::string& message() const {
    static const std::string empty;
    return message_ ? *message_ : empty;
  }

 private:
  explicit Error(std::string message) : message_(std::move(message)) {}

  std::optional<std::string> message_;
};

}  // namespace util

#endif  // SEALWRIGHT_UTIL_ERROR_H_
