#include "cmd/sealwright-verify/gate.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cmd/sealwright-verify/manifest.h"
#include "cmd/sealwright-verify/policy.h"
#include "cmd/sealwright-verify/report.h"
#include "pkg/check/judge.h"
#include "pkg/filelist/filelist.h"
#include "pkg/sign/verifier.h"
#include "pkg/util/printable.h"

namespace gate {

using util::PrintablePath;

namespace {

ExitStatus trouble(Sink& err, const std::string& message) {
  err.Write("sealwright-verify: " + message + "\n");
  // Diagnostics go out at once; one that cannot be written has nowhere
  // else to go, and the status says the rest.
  static_cast<void>(err.Flush());
  return kTrouble;
}

// The report's end: a report that could not be written whole fails the
// run whatever it said, since nobody saw its verdicts.
ExitStatus finish(Sink& out, Sink& err, ExitStatus status) {
  if (util::Error error = out.Flush())
    return trouble(err, "writing the report: " + error.message());
  return status;
}

// The gathered files, or the diagnostic that ends the run.
util::Result<filelist::FileList> gather(const Options& options) {
  util::Result<filelist::FileList> files = filelist::FileList::Gather(options.paths);
  if (!files.ok()) return util::Error::Wrap("gathering files", files.error());
  if (files->size() == 0) return util::Error::New("no files to check");
  return files;
}

// The key of the run, held to its pinned id when there is one.
util::Result<sign::Verifier> loadKey(const Options& options) {
  util::Result<sign::Verifier> verifier = sign::Verifier::Load(options.keyFile);
  if (!verifier.ok()) return util::Error::Wrap("invalid public key", verifier.error());
  if (options.keyId && verifier->KeyId() != *options.keyId) {
    return util::Error::New(PrintablePath(options.keyFile) + " has key id " + verifier->KeyId() +
                            ", not the pinned " + *options.keyId);
  }
  return verifier;
}

ExitStatus list(const Options& options, Sink& out, Sink& err) {
  util::Result<filelist::FileList> files = gather(options);
  if (!files.ok()) return trouble(err, PrintablePath(files.error().message()));
  for (const std::string& path : files->paths()) out.Write(PrintablePath(path) + "\n");
  return finish(out, err, kPassed);
}

}  // namespace

ExitStatus RunGate(const Options& options, Sink& out, Sink& err) {
  if (options.list) return list(options, out, err);

  util::Result<sign::Verifier> verifier = loadKey(options);
  if (!verifier.ok()) return trouble(err, PrintablePath(verifier.error().message()));
  if (options.printKeyId) {
    out.Write(verifier->KeyId() + "\n");
    return finish(out, err, kPassed);
  }

  std::optional<Manifest> manifest;
  if (options.manifest) {
    util::Result<Manifest> read = Manifest::Read(*options.manifest);
    if (!read.ok()) {
      return trouble(err, "reading the manifest: " + PrintablePath(read.error().message()));
    }
    manifest = *std::move(read);
  }

  util::Result<filelist::FileList> files = gather(options);
  if (!files.ok()) return trouble(err, PrintablePath(files.error().message()));

  std::unique_ptr<Report> report = options.json ? JsonReport(out) : TextReport(out);
  Tally tally;
  auto emit = [&](const std::string& printedPath, const Outcome& outcome) {
    tally.Add(outcome.verdict);
    if (options.quiet && outcome.verdict == Verdict::Ok) return;
    report->Path(printedPath, outcome);
  };

  for (const std::string& path : files->paths()) {
    std::string printed = PrintablePath(path);
    bool listed = !manifest || manifest->Find(printed);
    if (!listed && !options.allowExtra) {
      emit(printed, ExtraOutcome());
      continue;
    }
    Outcome outcome = Decide(check::Judge(path, *verifier), options.require);
    // Read errors name the path as given, which may hold any byte.
    outcome.reason = PrintablePath(outcome.reason);
    emit(printed, outcome);
  }
  if (manifest) {
    for (const std::string& printed : manifest->Missing()) emit(printed, MissingOutcome());
  }
  report->Summary(tally);
  return finish(out, err, tally.Passed() ? kPassed : kFailed);
}

}  // namespace gate
