// A failure carried as a value: either absent or one line of text, with the
// system's error number when a system call failed. The line is kept in its
// parts (the operation, the paths it names, the errno, any detail) so that
// where it is shown, each path can be shown as that output needs (escaped
// for a report, say) without touching the rest.
#ifndef SEALWRIGHT_PKG_UTIL_ERROR_H_
#define SEALWRIGHT_PKG_UTIL_ERROR_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace util {

// [[nodiscard]]: a returned error must be looked at, or dropped on purpose.
class [[nodiscard]] Error {
 public:
  // How a path is written into the line where the error is shown.
  using ShowPath = std::function<std::string(std::string_view)>;

  // An absent error: the operation succeeded.
  Error() = default;

  static Error New(std::string message);

  // A failure of a system call, with its errno (see SysError in syserr.h).
  static Error System(std::string message, int errnum);

  // "op path: detail": an operation on path that failed for a reason of
  // this program's own, with no errno.
  static Error OnPath(std::string op, std::string path, const std::string& detail);

  // "op path: reason" for the system call op on path that failed with
  // errnum (SysError in syserr.h makes these).
  static Error SystemOnPath(std::string op, std::string path, int errnum,
                            const std::string& reason);

  // Wraps an inner error as "outer: inner", keeping its parts.
  static Error Wrap(const std::string& outer, const Error& inner);

  // Wraps an inner error as "outer path: inner", with path kept apart as
  // the inner ones are.
  static Error WrapOnPath(const std::string& outer, const std::string& path, const Error& inner);

  explicit operator bool() const { return static_cast<bool>(parts_); }

  // The whole line; empty when the error is absent.
  const std::string& message() const;

  // The whole line with every path in it written by show.
  std::string Render(const ShowPath& show) const;

  // The errno of the failed system call; 0 when there was none.
  int errnum() const { return parts_ ? parts_->errnum : 0; }

  // The operation and the path of the innermost failure that named them;
  // empty when it named none.
  const std::string& op() const;
  const std::string& path() const;

 private:
  // One piece of the line: text as it is, or a path.
  struct Piece {
    std::string text;
    bool isPath = false;
  };
  struct Parts {
    std::vector<Piece> pieces;
    std::string message;  // the pieces joined, made once
    std::string op, path;
    int errnum = 0;
  };

  explicit Error(Parts parts);

  // Shared: errors are copied into results and wrapped far more often than
  // they are changed, which they never are.
  std::shared_ptr<const Parts> parts_;
};

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_ERROR_H_
