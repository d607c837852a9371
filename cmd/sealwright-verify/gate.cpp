#include "cmd/sealwright-verify/gate.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cmd/sealwright-verify/manifest.h"
#include "cmd/sealwright-verify/policy.h"
#include "cmd/sealwright-verify/printable.h"
#include "cmd/sealwright-verify/report.h"
#include "cmd/sealwright-verify/trusted_keys.h"
#include "pkg/check/judge.h"
#include "pkg/filelist/tree_walk.h"

namespace gate {
namespace {

ExitStatus trouble(Sink& err, const std::string& message) {
  err.Write("sealwright-verify: " + message + "\n");
  // Diagnostics go out at once; one that cannot be written has nowhere
  // else to go, and the status says the rest.
  static_cast<void>(err.Flush());
  return kTrouble;
}

// A failure before any verdict: the diagnostic, and with --json the same
// message as the one object of the report, so that a reader of the
// report never finds it empty.
ExitStatus startUpTrouble(const Options& options, Sink& out, Sink& err,
                          const std::string& message) {
  if (options.json) {
    out.Write(JsonFailure(message));
    static_cast<void>(out.Flush());
  }
  return trouble(err, message);
}

// The report's end: a report that could not be written whole fails the
// run whatever it said, since nobody saw its verdicts.
ExitStatus finish(Sink& out, Sink& err, ExitStatus status) {
  if (util::Error error = out.Flush())
    return trouble(err, "writing the report: " + error.message());
  return status;
}

// The gathered files, or the diagnostic that ends the run.
util::Result<filelist::TreeWalk> gather(const Options& options) {
  util::Result<filelist::TreeWalk> files =
      filelist::TreeWalk::Gather(options.paths, options.patterns);
  if (!files.ok()) return util::Error::Wrap("gathering files", files.error());
  if (files->size() == 0) return util::Error::New("no files to check");
  return files;
}

// The regular files as manifest lines. A link, FIFO, socket or device is
// no file of a release: it is named on standard error (in the JSON, as a
// special entry), and fails the run.
ExitStatus list(const Options& options, Sink& out, Sink& err) {
  util::Result<filelist::TreeWalk> files = gather(options);
  if (!files.ok()) {
    return startUpTrouble(options, out, err, PrintablePath(files.error().message()));
  }
  std::unique_ptr<Listing> listing = options.json ? JsonListing(out) : TextListing(out, err);
  for (size_t i = 0; i < files->size(); ++i) {
    listing->Path(PrintablePath(files->paths()[i]), files->TypeOf(i));
  }
  const bool passed = listing->End();
  static_cast<void>(err.Flush());
  return finish(out, err, passed ? kPassed : kFailed);
}

}  // namespace

ExitStatus RunGate(const Options& options, Sink& out, Sink& err) {
  if (options.list) return list(options, out, err);

  util::Result<TrustedKeys> keys =
      TrustedKeys::Load(options.keyFiles, options.keyIds, options.minKeyBits);
  if (!keys.ok()) return startUpTrouble(options, out, err, keys.error().message());
  if (options.printKeyId) {
    for (size_t i = 0; i < keys->size(); ++i) out.Write(keys->IdOf(i) + "\n");
    return finish(out, err, kPassed);
  }
  // One key needs no naming; with several, each verdict says which did.
  const bool namesKeys = keys->size() > 1;

  std::optional<Manifest> manifest;
  if (options.manifest) {
    util::Result<Manifest> read = Manifest::Read(*options.manifest);
    if (!read.ok()) {
      return startUpTrouble(options, out, err,
                            "reading the manifest: " + PrintablePath(read.error().message()));
    }
    manifest = *std::move(read);
  }

  util::Result<filelist::TreeWalk> files = gather(options);
  if (!files.ok()) {
    return startUpTrouble(options, out, err, PrintablePath(files.error().message()));
  }

  std::unique_ptr<Report> report =
      options.json ? JsonReport(out, namesKeys) : TextReport(out, namesKeys);
  Tally tally;
  auto emit = [&](const std::string& printedPath, const Outcome& outcome) {
    tally.Add(outcome.verdict);
    if (options.quiet && outcome.verdict == Verdict::Ok) return;
    report->Path(printedPath, outcome);
  };

  // The gate's own rules: any plugin call, and no link followed, even one
  // put where a gathered file stood.
  check::Strictness strictness;
  strictness.anyPluginCall = true;
  strictness.noFollow = true;
  strictness.canonicalLines = !options.allowNoncanonical;

  for (size_t i = 0; i < files->size(); ++i) {
    const std::string& path = files->paths()[i];
    std::string printed = PrintablePath(path);
    bool listed = !manifest || manifest->Find(printed);
    if (files->TypeOf(i) != filelist::EntryType::Regular) {
      emit(printed, SpecialOutcome(files->TypeOf(i)));
      continue;
    }
    if (!listed && !options.allowExtra) {
      emit(printed, ExtraOutcome());
      continue;
    }
    check::Judgement judgement = check::Judge(path, keys->All(), strictness);
    if (judgement.finding == check::Finding::Unreadable && judgement.errnum == ELOOP) {
      emit(printed, SpecialOutcome(filelist::EntryType::Link));
      continue;
    }
    if (judgement.finding != check::Finding::Unreadable && judgement.source != files->IdOf(i)) {
      emit(printed, ReplacedOutcome(printed));
      continue;
    }
    Outcome outcome = Decide(judgement, options.require);
    if (namesKeys && judgement.key != check::kNoKey) outcome.keyId = keys->IdOf(judgement.key);
    // Read errors name the path as given, which may hold any byte.
    outcome.reason = PrintablePath(outcome.reason);
    emit(printed, outcome);
  }
  for (const std::string& path : files->leftovers()) {
    emit(PrintablePath(path), UnfinishedOutcome(PrintablePath(path)));
  }
  if (manifest) {
    for (const std::string& line : manifest->Missing()) emit(PrintableLine(line), MissingOutcome());
  }
  report->Summary(tally);
  return finish(out, err, tally.Passed() ? kPassed : kFailed);
}

}  // namespace gate
