// sealwright-manifest: writes the signed manifest of a release, which the
// gate then holds the release to as a whole.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "sealwright-manifest/make.h"
#include "sealwright-manifest/options.h"
#include "util/core_dump.h"
#include "util/path.h"
#include "util/standard_descriptors.h"
#include "util/version.h"

namespace {

void writeText(int fd, std::string_view rest) {
  while (!rest.empty()) {
    ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) return;
    rest.remove_prefix(static_cast<size_t>(n));
  }
}

int run(int argc, char** argv) {
  // Before the passphrase is parsed and the key is read.
  util::DisableCoreDumps();
  // A reader that went away shows as a failed write, which says why.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  const std::string programName =
      argc > 0 && argv[0] != nullptr ? util::BaseName(argv[0]) : "sealwright-manifest";
  make_manifest::ParsedOptions parsed = make_manifest::ParseOptions(argc, argv);
  if (auto* usage = std::get_if<make_manifest::UsageError>(&parsed)) {
    writeText(STDERR_FILENO, "sealwright-manifest: " + usage->message + "\nTry '" + programName +
                                 " --help' for more information.\n");
    return make_manifest::kUsage;
  }
  if (std::holds_alternative<make_manifest::ShowHelp>(parsed)) {
    writeText(STDOUT_FILENO, make_manifest::HelpText(programName));
    return make_manifest::kWritten;
  }
  if (std::holds_alternative<make_manifest::ShowVersion>(parsed)) {
    writeText(STDOUT_FILENO, std::string("sealwright-manifest ") + sealwright::kVersion + "\n");
    return make_manifest::kWritten;
  }
  auto& options = std::get<make_manifest::Options>(parsed);
  uint64_t sequence = 0;
  if (options.sequence) {
    sequence = *options.sequence;
  } else {
    util::Result<uint64_t> fallback =
        make_manifest::DefaultSequence(std::getenv("SOURCE_DATE_EPOCH"), std::time(nullptr));
    if (!fallback.ok()) {
      writeText(STDERR_FILENO, "sealwright-manifest: " + fallback.error().message() + "\n");
      return make_manifest::kUsage;
    }
    sequence = *fallback;
  }
  return make_manifest::MakeManifest(options, sequence);
}

}  // namespace

int main(int argc, char** argv) {
  util::ReserveStandardDescriptors();
  // Running out of memory anywhere (a tree of millions of names) ends the
  // run with a message and no manifest, rather than by std::terminate.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    writeText(STDERR_FILENO, "sealwright-manifest: cannot allocate memory\n");
    return make_manifest::kFailed;
  } catch (...) {
    writeText(STDERR_FILENO, "sealwright-manifest: no manifest made: unexpected failure\n");
    return make_manifest::kFailed;
  }
}
