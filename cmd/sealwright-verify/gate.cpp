#include "cmd/sealwright-verify/gate.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cmd/sealwright-verify/manifest.h"
#include "cmd/sealwright-verify/policy.h"
#include "cmd/sealwright-verify/report.h"
#include "cmd/sealwright-verify/signed_manifest.h"
#include "pkg/check/judge.h"
#include "pkg/filelist/filelist.h"
#include "pkg/manifest/state.h"
#include "pkg/sign/verifier.h"
#include "pkg/util/path.h"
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
  util::Result<std::string> text = ReadManifestFile(*options.manifest);
  if (!text.ok())
    return util::Error::New("reading the manifest: " + PrintablePath(text.error().message()));
  if (!IsSignedManifestText(*text)) {
    if (!options.allowUnsignedManifest) return util::Error::New(shown + kMakeSigned);
    if (options.name || options.minSequence || options.state) {
      return util::Error::New(shown +
                              " is a names-only manifest: --name, --min-sequence and --state "
                              "need a signed one");
    }
    run.namesOnly = Manifest::Parse(*text);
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
std::string shownEntry(const std::string& dir, const std::string& printedEntry) {
  std::string base = util::CleanPath(dir);
  if (base == ".") return printedEntry;
  std::string shown = PrintablePath(base);
  if (shown.back() != '/') shown += '/';
  return shown + printedEntry;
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
  sign::Verifier* const trusted[] = {&*verifier};

  util::Result<RunManifest> given = readManifest(options);
  if (!given.ok()) return trouble(err, given.error().message());
  std::optional<SignedManifest>& release = given->signedManifest;

  // The state is locked from here to the run's end, so that a gate sharing
  // it waits until this one has recorded what it accepted.
  std::optional<manifest::StateFile> state;
  if (options.state && release) {
    util::Result<manifest::StateFile> opened = manifest::StateFile::Open(*options.state);
    if (!opened.ok()) {
      return trouble(err, "reading the state: " + PrintablePath(opened.error().message()));
    }
    state.emplace(*std::move(opened));
  }

  std::unique_ptr<Report> report = options.json ? JsonReport(out) : TextReport(out);
  sign::Verifier* releaseKey = &*verifier;
  if (release) {
    ManifestPolicy policy;
    if (options.name) policy.name = &*options.name;
    if (options.minSequence) policy.minSequence = &*options.minSequence;
    if (state) policy.state = &*state;
    std::string refusal = release->Refusal(trusted, policy, &releaseKey);
    if (!refusal.empty()) {
      report->ManifestFailed(PrintablePath(*options.manifest), refusal);
      return finish(out, err, kFailed);
    }
  }

  util::Result<filelist::FileList> files = gather(options);
  if (!files.ok()) return trouble(err, PrintablePath(files.error().message()));

  Tally tally;
  auto emit = [&](const std::string& printedPath, const Outcome& outcome) {
    tally.Add(outcome.verdict);
    if (options.quiet && outcome.verdict == Verdict::Ok) return;
    report->Path(printedPath, outcome);
  };

  std::string digest;
  for (const std::string& path : files->paths()) {
    std::string printed = PrintablePath(path);
    const manifest::Entry* entry = nullptr;
    bool listed = true;
    if (release) {
      entry = release->Find(PrintablePath(RelativeTo(options.paths[0], path)));
      listed = entry != nullptr;
    } else if (given->namesOnly) {
      listed = given->namesOnly->Find(printed);
    }
    if (!listed && !options.allowExtra) {
      emit(printed, ExtraOutcome());
      continue;
    }
    // One release, one key: its files are judged with the manifest's.
    check::Judgement judgement =
        check::Judge(path, *releaseKey, entry != nullptr ? &digest : nullptr);
    if (entry != nullptr && !digest.empty() && digest != entry->sha256) {
      emit(printed, ChangedOutcome());
      continue;
    }
    Outcome outcome = Decide(judgement, options.require);
    // Read errors name the path as given, which may hold any byte.
    outcome.reason = PrintablePath(outcome.reason);
    emit(printed, outcome);
  }
  if (release) {
    for (const manifest::Entry* entry : release->Missing()) {
      emit(shownEntry(options.paths[0], entry->path), MissingOutcome());
    }
  } else if (given->namesOnly) {
    for (const std::string& printed : given->namesOnly->Missing()) emit(printed, MissingOutcome());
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
