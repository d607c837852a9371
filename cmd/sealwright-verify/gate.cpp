#include "sealwright-verify/gate.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "check/judge.h"
#include "fs/tree_walk.h"
#include "manifest/state.h"
#include "sealwright-verify/manifest.h"
#include "sealwright-verify/policy.h"
#include "sealwright-verify/printable.h"
#include "sealwright-verify/report.h"
#include "sealwright-verify/signed_manifest.h"
#include "sealwright-verify/trusted_keys.h"
#include "util/buffer.h"
#include "util/hex.h"
#include "util/path.h"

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
util::Result<fs::TreeWalk> gather(const Options& options) {
  util::Result<fs::TreeWalk> files = fs::TreeWalk::Gather(options.paths, options.patterns);
  if (!files.ok()) return util::Error::Wrap("gathering files", files.error());
  if (files->size() == 0) return util::Error::New("no files to check");
  return files;
}

// The regular files as manifest lines. A link, FIFO, socket or device is
// no file of a release: it is named on standard error (in the JSON, as a
// special entry), and fails the run.
ExitStatus list(const Options& options, Sink& out, Sink& err) {
  util::Result<fs::TreeWalk> files = gather(options);
  if (!files.ok()) {
    return startUpTrouble(options, out, err, PrintableReason(files.error()));
  }
  std::unique_ptr<Listing> listing = options.json ? JsonListing(out) : TextListing(out, err);
  for (size_t i = 0; i < files->size(); ++i) {
    listing->Path(PrintablePath(files->paths()[i]), files->TypeOf(i));
  }
  const bool passed = listing->End();
  static_cast<void>(err.Flush());
  return finish(out, err, passed ? kPassed : kFailed);
}

// What a names-only manifest is told when it comes without
// --allow-unsigned-manifest.
constexpr const char* kMakeSigned =
    " is not a signed manifest: after signing, make one with 'sealwright-manifest -k KEY"
    " --name NAME -o MANIFEST DIR', or give --allow-unsigned-manifest to check the names"
    " alone";

// The manifest of a run: none, a names-only one, or a signed one.
struct RunManifest {
  std::optional<Manifest> namesOnly;
  std::optional<SignedManifest> signedManifest;
};

// Reads the manifest of options, if any; the diagnostic that ends the run
// otherwise.
util::Result<RunManifest> readManifest(const Options& options) {
  RunManifest run;
  if (!options.manifest) return run;
  const std::string shown = PrintablePath(*options.manifest);
  util::Result<util::Buffer> text = ReadManifestFile(*options.manifest);
  if (!text.ok())
    return util::Error::New("reading the manifest: " + PrintablePath(text.error().message()));
  if (!IsSignedManifestText(text->view())) {
    if (!options.allowUnsignedManifest) return util::Error::New(shown + kMakeSigned);
    if (options.name || options.minSequence || options.state) {
      return util::Error::New(shown +
                              " is a names-only manifest: --name, --min-sequence and --state "
                              "need a signed one");
    }
    run.namesOnly = Manifest::Parse(text->view());
    return run;
  }
  std::variant<SignedManifest, manifest::ParseFault> parsed =
      SignedManifest::Parse(*std::move(text));
  if (auto* fault = std::get_if<manifest::ParseFault>(&parsed)) {
    return util::Error::New("reading the manifest: " + shown + ": " + manifest::Describe(*fault));
  }
  // Its paths are relative to the release's directory: one, given alone.
  struct stat st;
  if (options.paths.size() != 1 || ::stat(options.paths[0].c_str(), &st) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return util::Error::New(
        "a signed manifest lists the files under one directory: give "
        "that directory alone");
  }
  run.signedManifest = std::get<SignedManifest>(std::move(parsed));
  return run;
}

// The path a report shows for a signed manifest's entry: under the
// directory, as gathered paths are.
std::string shownEntry(const std::string& dir, std::string_view printedEntry) {
  return PrintablePath(PrefixOf(dir)) + std::string(printedEntry);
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

  util::Result<RunManifest> given = readManifest(options);
  if (!given.ok()) return startUpTrouble(options, out, err, given.error().message());
  std::optional<SignedManifest>& release = given->signedManifest;

  // The state is locked from here to the run's end, so that a gate sharing
  // it waits until this one has recorded what it accepted.
  std::optional<manifest::StateFile> state;
  if (options.state && release) {
    util::Result<manifest::StateFile> opened = manifest::StateFile::Open(*options.state);
    if (!opened.ok()) {
      return startUpTrouble(options, out, err,
                            "reading the state: " + PrintablePath(opened.error().message()));
    }
    state.emplace(*std::move(opened));
  }

  std::unique_ptr<Report> report =
      options.json ? JsonReport(out, namesKeys) : TextReport(out, namesKeys);
  // One release, one key: a signed manifest's files are judged with the
  // trusted key that signed it, and with no other.
  sign::Verifier* releaseKey = nullptr;
  if (release) {
    ManifestPolicy policy;
    if (options.name) policy.name = &*options.name;
    if (options.minSequence) policy.minSequence = &*options.minSequence;
    if (state) policy.state = &*state;
    std::string refusal = release->Refusal(keys->All(), policy, &releaseKey);
    if (!refusal.empty()) {
      report->ManifestFailed(PrintablePath(*options.manifest), refusal);
      return finish(out, err, kFailed);
    }
  }
  sign::Verifier* const releaseKeys[] = {releaseKey};
  const std::span<sign::Verifier* const> judgingKeys =
      release ? std::span<sign::Verifier* const>(releaseKeys) : keys->All();

  util::Result<fs::TreeWalk> files = gather(options);
  if (!files.ok()) {
    return startUpTrouble(options, out, err, PrintableReason(files.error()));
  }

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

  const std::string prefix = release ? PrefixOf(options.paths[0]) : "";
  std::string digest;
  for (size_t i = 0; i < files->size(); ++i) {
    const std::string& path = files->paths()[i];
    std::string printed = PrintablePath(path);
    std::optional<manifest::EntryLine> entry;
    bool listed = true;
    if (release) {
      entry = release->Find(PrintablePath(RelativeTo(prefix, path)));
      listed = entry.has_value();
    } else if (given->namesOnly) {
      listed = given->namesOnly->Find(printed);
    }
    if (files->TypeOf(i) != fs::EntryType::Regular) {
      emit(printed, SpecialOutcome(files->TypeOf(i)));
      continue;
    }
    if (!listed && !options.allowExtra) {
      emit(printed, ExtraOutcome());
      continue;
    }
    check::Judgement judgement =
        check::Judge(path, judgingKeys, strictness, entry ? &digest : nullptr);
    if (judgement.finding == check::Finding::Unreadable && judgement.error.errnum() == ELOOP) {
      emit(printed, SpecialOutcome(fs::EntryType::Link));
      continue;
    }
    if (judgement.finding != check::Finding::Unreadable && judgement.source != files->IdOf(i)) {
      emit(printed, ReplacedOutcome(printed));
      continue;
    }
    if (entry && !digest.empty() && !util::IsHexOf(entry->hexDigest, digest)) {
      emit(printed, ChangedOutcome());
      continue;
    }
    Outcome outcome = Decide(judgement, options.require);
    if (namesKeys && judgement.key != check::kNoKey) outcome.keyId = keys->IdOf(judgement.key);
    emit(printed, outcome);
  }
  for (const std::string& path : files->leftovers()) {
    emit(PrintablePath(path), UnfinishedOutcome(PrintablePath(path)));
  }
  if (release) {
    for (std::string_view path : release->Missing()) {
      emit(shownEntry(options.paths[0], path), MissingOutcome());
    }
  } else if (given->namesOnly) {
    for (const std::string& line : given->namesOnly->Missing()) {
      emit(PrintableLine(line), MissingOutcome());
    }
  }
  report->Summary(tally, options.state.has_value() || options.minSequence.has_value());
  ExitStatus status = tally.Passed() ? kPassed : kFailed;
  if (status == kPassed && state) {
    state->Accept(release->manifest().name, release->manifest().sequence);
    if (util::Error error = state->Save()) {
      static_cast<void>(out.Flush());
      return trouble(err, "writing the state: " + PrintablePath(error.message()));
    }
  }
  return finish(out, err, status);
}

}  // namespace gate
