#include "sealwright-verify/sink.h"

#include <unistd.h>

#include <cerrno>

#include "util/syserr.h"

namespace gate {
namespace {

constexpr size_t kPiece = size_t{64} * 1024;

}  // namespace

Sink::~Sink() { drain(); }

void Sink::Write(std::string_view text) {
  if (error_) return;
  held_.append(text);
  if (held_.size() >= kPiece) drain();
}

util::Error Sink::Flush() {
  drain();
  return error_;
}

void Sink::drain() {
  std::string_view rest = held_;
  while (!rest.empty() && !error_) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EIO;
      error_ = util::Error::System(util::Reason(err), err);
      break;
    }
    rest.remove_prefix(static_cast<size_t>(n));
  }
  held_.clear();
}

}  // namespace gate
