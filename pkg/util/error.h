// A failure carried as a value: either absent or one line of text, with the
// system's error number when a system call failed.
#ifndef SEALWRIGHT_UTIL_ERROR_H_
#define SEALWRIGHT_UTIL_ERROR_H_

#include <optional>
#include <string>
#include <utility>

namespace util {

// [[nodiscard]]: a returned error must be looked at, or dropped on purpose.
class [[nodiscard]] Error {
 public:
  // An absent error: the operation succeeded.
  Error() = default;

  static Error New(std::string message) { return Error(std::move(message), 0); }

  // A failure of a system call, with its errno (see SysError in syserr.h).
  static Error System(std::string message, int errnum) { return Error(std::move(message), errnum); }

  // Wraps an inner error as "outer: inner", keeping its error number.
  static Error Wrap(const std::string& outer, const Error& inner) {
    return Error(outer + ": " + inner.message(), inner.errnum_);
  }

  explicit operator bool() const { return message_.has_value(); }

  // The message; empty when the error is absent.
  const std::string& message() const {
    static const std::string empty;  // immutable
    return message_ ? *message_ : empty;
  }

  // The errno of the failed system call; 0 when there was none.
  int errnum() const { return errnum_; }

 private:
  Error(std::string message, int errnum) : message_(std::move(message)), errnum_(errnum) {}

  std::optional<std::string> message_;
  int errnum_ = 0;
};

}  // namespace util

#endif  // SEALWRIGHT_UTIL_ERROR_H_
