// The manifest: the paths a release is expected to hold.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_MANIFEST_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_MANIFEST_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/result.h"

namespace gate {

// One path per line, as the gate prints it (so as --list writes them).
// Blank lines and lines that begin with "#" are skipped, and a line's
// final CR is dropped: a printed path never holds a raw CR, so CRLF files
// read the same. A path listed twice counts once.
class Manifest {
 public:
  // Reads the manifest at path; the error says why it could not be read.
  static util::Result<Manifest> Read(const std::string& path);
  // The manifest of text, as Read takes a file's bytes.
  static Manifest Parse(std::string_view text);

  // Marks printedPath as found; false when the manifest does not list it.
  bool Find(const std::string& printedPath);

  // The listed paths not found so far, in manifest order.
  std::vector<std::string> Missing() const;

 private:
  std::vector<std::string> order_;               // each path once, at its first line
  std::unordered_map<std::string, bool> found_;  // every listed path: found yet
};

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_MANIFEST_H_
