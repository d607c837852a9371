/*
 * Builds errors as text pieces, some marked as paths, held in one immutable block that copies
 * share. The factories fill the pieces and the constructor joins them into the message. Rendering
 * walks the pieces again, so a caller can show paths differently without parsing the message.
 */
#include "util/error.h"

namespace util {

Error::Error(Parts parts) {
  // Appends, so a Parts copied from another error must come with its message cleared, or the old
  // text would appear twice.
  for (const Piece& piece : parts.pieces) parts.message += piece.text;
  parts_ = std::make_shared<const Parts>(std::move(parts));
}

Error Error::New(std::string message) {
  Parts parts;
  parts.pieces.push_back({std::move(message)});
  return Error(std::move(parts));
}

Error Error::System(std::string message, int errnum) {
  Parts parts;
  parts.pieces.push_back({std::move(message)});
  parts.errnum = errnum;
  return Error(std::move(parts));
}

Error Error::OnPath(std::string op, std::string path, const std::string& detail) {
  Parts parts;
  // Copies op and path, so it must run before the moves below; "open", "a" and "denied" give "open
  // a: denied".
  parts.pieces = {{op + " "}, {path, true}, {": " + detail}};
  parts.op = std::move(op);
  parts.path = std::move(path);
  return Error(std::move(parts));
}

Error Error::SystemOnPath(std::string op, std::string path, int errnum, const std::string& reason) {
  Error err = OnPath(std::move(op), std::move(path), reason);
  Parts parts = *err.parts_;
  parts.message.clear();
  parts.errnum = errnum;
  return Error(std::move(parts));
}

Error Error::Wrap(const std::string& outer, const Error& inner) {
  Parts parts;
  // An absent inner error still gives a present one, reading "outer: ".
  if (inner.parts_) parts = *inner.parts_;
  parts.message.clear();
  parts.pieces.insert(parts.pieces.begin(), Piece{outer + ": "});
  return Error(std::move(parts));
}

Error Error::WrapOnPath(const std::string& outer, const std::string& path, const Error& inner) {
  Parts parts;
  if (inner.parts_) parts = *inner.parts_;
  parts.message.clear();
  // The outer path becomes text only: op() and path() keep answering for the inner error.
  parts.pieces.insert(parts.pieces.begin(), {{outer + " "}, {path, true}, {": "}});
  return Error(std::move(parts));
}

const std::string& Error::message() const {
  static const std::string empty;  // immutable
  return parts_ ? parts_->message : empty;
}

std::string Error::Render(const ShowPath& show) const {
  if (!parts_) return "";
  std::string line;
  for (const Piece& piece : parts_->pieces) line += piece.isPath ? show(piece.text) : piece.text;
  return line;
}

const std::string& Error::op() const {
  static const std::string empty;  // immutable
  return parts_ ? parts_->op : empty;
}

const std::string& Error::path() const {
  static const std::string empty;  // immutable
  return parts_ ? parts_->path : empty;
}

}  // namespace util
