// Buffered writing to a descriptor, with the first failure kept.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SINK_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SINK_H_

#include <string>
#include <string_view>

#include "util/error.h"

namespace gate {

// Collects text and writes it to fd in large pieces. A failed write is
// kept and every later one skipped, so the caller learns of it at Flush:
// a gate whose report was cut short must not pass.
class Sink {
 public:
  explicit Sink(int fd) : fd_(fd) {}
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  // What is still held is written; a failure then is lost.
  ~Sink();

  void Write(std::string_view text);
  // Writes what is held; the first failure of any write so far.
  util::Error Flush();

 private:
  void drain();

  int fd_;
  std::string held_;
  util::Error error_;
};

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_SINK_H_
