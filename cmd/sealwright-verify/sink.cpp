/*
 * Gathers text until 64 KiB are held, then writes it out; after a failure, held text is dropped
 * and nothing more is written.
 */
#include "sealwright-verify/sink.h"

#include "common/write.h"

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
  if (!error_) error_ = common::WriteAll(fd_, held_);
  held_.clear();
}

}  // namespace gate
