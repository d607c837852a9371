// sealwright-manifest: writes the signed manifest of a release, which the
// gate then holds the release to as a whole.
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <variant>

#include "common/command_line.h"
#include "common/process.h"
#include "common/write.h"
#include "sealwright-manifest/make.h"
#include "sealwright-manifest/options.h"

namespace {

int run(int argc, char** argv) {
  const std::string programName = common::ProgramName(argc, argv, "sealwright-manifest");
  make_manifest::ParsedOptions parsed = make_manifest::ParseOptions(argc, argv);
  if (auto* usage = std::get_if<make_manifest::UsageError>(&parsed)) {
    common::WriteStderr(common::UsageErrorText("sealwright-manifest", programName, usage->message));
    return make_manifest::kUsage;
  }
  // Help and version are written as far as they go: the status stays 0 when
  // the reader went away, as it always has.
  if (std::holds_alternative<make_manifest::ShowHelp>(parsed)) {
    static_cast<void>(common::WriteAll(STDOUT_FILENO, make_manifest::HelpText(programName)));
    return make_manifest::kWritten;
  }
  if (std::holds_alternative<make_manifest::ShowVersion>(parsed)) {
    static_cast<void>(common::WriteAll(STDOUT_FILENO, common::VersionLine("sealwright-manifest")));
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
      common::WriteStderr("sealwright-manifest: " + fallback.error().message() + "\n");
      return make_manifest::kUsage;
    }
    sequence = *fallback;
  }
  return make_manifest::MakeManifest(options, sequence);
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away shows as a failed write, which says why; core
  // dumps are off before the passphrase is parsed and the key is read.
  common::SetUpProcess(common::Secrets::kHeld);
  // Running out of memory anywhere (a tree of millions of names) ends the
  // run with a message and no manifest, rather than by std::terminate.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    common::WriteStderr("sealwright-manifest: cannot allocate memory\n");
    return make_manifest::kFailed;
  } catch (...) {
    common::WriteStderr("sealwright-manifest: no manifest made: unexpected failure\n");
    return make_manifest::kFailed;
  }
}
