/*
 * Builds one list of secrets from the key fixtures and searches a run's output for each of them.
 * FindLeaks gathers texts first, the two output streams and then the regular files below a
 * directory, and only then looks for secrets in them. CopyKeys makes the directory whose path the
 * two argument helpers expect, so it has to run before them.
 */
#include "secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "support/files.h"
#include "support/key_fixtures.h"

namespace reliability {
namespace {

using testing_support::KeyFixture;
using testing_support::ListTree;
using testing_support::MakeTempDir;
using testing_support::ReadFileText;
using testing_support::Result;
using testing_support::Under;
using testing_support::WriteFileText;

using Named = std::pair<std::string, std::string>;

// Whatever a passphrase file holds, blanks and line ends as written, and
// every base64 line of the clear private key.
std::vector<Named> readSecrets() {
  // The mark finds a passphrase printed without the blanks or line end of its file, which a search
  // for the whole content would miss.
  std::vector<Named> all = {{"passphrase mark", "Zq7xK2"}};
  for (const char* file : {"passphrase.txt", "passphrase-crlf.txt", "passphrase-blanks.txt",
                           "passphrase-inner-blank.txt"}) {
    all.emplace_back(std::string(file) + " content", ReadFileText(KeyFixture(file)));
  }
  const std::string clear = ReadFileText(KeyFixture("private.pem"));
  // Skips the first line. Without any newline, npos + 1 wraps to 0 and the loop below finds
  // nothing to add.
  size_t at = clear.find('\n') + 1;
  for (size_t end; (end = clear.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = clear.substr(at, end - at);
    // Leaves out the dashed boundary lines, which are no secret. The first eight characters in the
    // name tell which key line leaked.
    if (line.rfind("-----", 0) != 0)
      all.emplace_back("private key line " + line.substr(0, 8), line);
  }
  return all;
}

const std::vector<Named>& secrets() {
  // Read from the fixtures once, at first use, and never freed, so the reference stays valid until
  // the process ends.
  static const auto* all = new std::vector<Named>(readSecrets());
  return *all;
}

}  // namespace

std::string CopyKeys() {
  std::string dir = MakeTempDir("sealwright-keys");
  const Named copies[] = {{"private-aes-256-cbc.pem", "private.pem"},
                          {kPassphraseFile, kPassphraseFile},
                          {"public.pem", "public.pem"}};
  for (const auto& [from, to] : copies) {
    // The mode is set by chmod after the write because the umask does not apply to it, so other
    // users can read the copy.
    WriteFileText(Under(dir, to), ReadFileText(KeyFixture(from)));
    ::chmod(Under(dir, to).c_str(), 0644);
  }
  return dir;
}

std::vector<std::string> SigningKeyArgs(const std::string& keys) {
  return {"-k", keys + "/private.pem", "-p", keys + "/" + kPassphraseFile};
}

std::vector<std::string> CheckingKeyArgs(const std::string& keys) {
  return {"-C", "-k", keys + "/public.pem"};
}

std::vector<std::string> FindLeaks(const Result& result, const std::string& dir) {
  constexpr off_t kWhole = off_t{256} << 20, kEnd = off_t{16} << 20;
  std::vector<std::string> leaks;
  std::vector<std::pair<std::string, std::string>> places = {{"stdout", result.out},
                                                             {"stderr", result.err}};
  for (const std::string& rel : ListTree(dir)) {
    struct stat st;
    std::string path = Under(dir, rel);
    // Directories and FIFOs are passed over; opening a FIFO to read could block the test.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (st.st_size <= kWhole) {
      places.emplace_back(rel, ReadFileText(path));
      continue;
    }
    // What the tool adds stands at the top; a huge file is searched at both
    // ends only.
    std::string ends(2 * kEnd, '\0');
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A short read counts as a failure. For a file of 300 MiB the second read starts at 284 MiB.
    bool ok = fd >= 0 && ::pread(fd, ends.data(), kEnd, 0) == kEnd &&
              ::pread(fd, ends.data() + kEnd, kEnd, st.st_size - kEnd) == kEnd;
    if (fd >= 0) ::close(fd);
    // Reported as a leak, so that a caller expecting an empty list fails instead of passing on a
    // file nobody searched.
    if (!ok) leaks.push_back(rel + ": could not be searched");
    places.emplace_back(rel, std::move(ends));
  }
  for (const auto& [where, text] : places) {
    for (const auto& [name, secret] : secrets()) {
      // An empty string is found in every text, so an empty secret would be reported everywhere.
      if (!secret.empty() && text.find(secret) != std::string::npos) {
        leaks.push_back(where);
        leaks.back() += ": ";
        leaks.back() += name;
      }
    }
  }
  return leaks;
}

}  // namespace reliability
