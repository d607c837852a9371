#include "cmd/sealwright/run.h"

#include <string>
#include <variant>

#include "cmd/sealwright/log.h"
#include "pkg/check/audit_file.h"
#include "pkg/check/judge.h"
#include "pkg/sign/signed_file.h"
#include "pkg/util/path.h"
#include "pkg/util/printable.h"

namespace sealwright {
namespace {

// Where a signed file goes: into the output directory, over the input, or
// beside it with ".signed" appended. Over the input, it goes only into the
// very file that was read (source), whatever the name leads to by now.
// The path written, or the line that reports the failure.
util::Result<std::string> writeFile(const Options& options, const std::string& path,
                                    std::string_view content, const util::FileId& source,
                                    const sign::Signatures& signatures) {
  std::string output;
  const util::FileId* mustBe = nullptr;
  if (!options.outputDir.empty()) {
    output = util::JoinPath(options.outputDir, util::BaseName(path));
  } else if (options.replaceOriginal) {
    output = path;
    mustBe = &source;
  } else {
    output = path + ".signed";
  }
  if (util::Error err = sign::WriteSignedFile(output, content, signatures, mustBe)) {
    return util::Error::Wrap("error writing file: " + output, err);
  }
  return output;
}

// The name a file's lines show. Log escapes the controls of every line, but
// a name's own final line feed would pass there for the line's end.
std::string displayName(const std::string& path) {
  return util::EscapeControls(util::BaseName(path));
}

// The lines that report a file that is not signed or checked, in both modes.
void logUnreadable(const std::string& name, const std::string& reason) {
  Log("ERROR: Reading file: " + name + ": " + reason);
}
void logRefused(const std::string& name) {
  // Plugin content reads as any other refused file: scripts match the line.
  Log("ERROR: File does not appear to be an .audit file - " + name);
}

}  // namespace

// Checking has no options of its own; it takes them as signing does.
Counts Run(const Options& /*options*/, const filelist::FileList& files, sign::Verifier& verifier) {
  Counts counts;
  for (const std::string& path : files.paths()) {
    std::string name = displayName(path);
    check::Judgement judgement = check::Judge(path, verifier);
    switch (judgement.finding) {
      case check::Finding::Unreadable:
        logUnreadable(name, judgement.reason);
        break;
      case check::Finding::Refused:
        logRefused(name);
        break;
      case check::Finding::NoSignature:
        Log("NONE    - " + name);
        ++counts.noSignature;
        break;
      case check::Finding::Invalid:
        Log("INVALID - " + name + " - " + judgement.reason);
        ++counts.invalid;
        break;
      case check::Finding::Valid:
        Log("Valid   - " + name);
        ++counts.valid;
        break;
    }
  }
  return counts;
}

Counts Run(const Options& options, const filelist::FileList& files, sign::Signer& signer) {
  Counts counts;
  for (const std::string& path : files.paths()) {
    std::string name = displayName(path);
    check::AuditFile read = check::ReadAuditFile(path);
    auto* file = std::get_if<sign::SignedFile>(&read);
    if (auto* unreadable = std::get_if<check::Unreadable>(&read)) {
      logUnreadable(name, unreadable->error.message());
      continue;
    }
    if (file == nullptr) {
      logRefused(name);
      continue;
    }
    const sign::Content& content = file->content;
    util::Result<sign::Signatures> computed =
        signer.Sign(content.view(), options.sha1Only, options.sha256Only);
    if (!computed.ok()) {
      Log("ERROR: Computing signatures: " + name + ": " + computed.error().message());
      continue;
    }
    if (file->signatures.MatchesUnpaired(*computed) && !options.forceWrite) {
      Log("  - No change, not writing file: " + name);
      continue;
    }
    util::Result<std::string> output =
        writeFile(options, path, content.view(), content.source(), *computed);
    if (!output.ok()) {
      Log(output.error().message());
      continue;
    }
    Log("Signed file: " + *output + "\n");
    ++counts.written;
  }
  return counts;
}

void LogSummary(const Options& options, const filelist::FileList& files, const Counts& counts) {
  const std::string evaluated = std::to_string(files.size());
  if (options.checkOnly) {
    Log("Files evaluated:   " + evaluated + "\n");
    Log("Valid signature:   " + std::to_string(counts.valid) + "\n");
    Log("Invalid signature: " + std::to_string(counts.invalid) + "\n");
    Log("No signature:      " + std::to_string(counts.noSignature) + "\n");
  } else {
    Log("Files evaluated: " + evaluated + "\n");
    Log("Files written:   " + std::to_string(counts.written) + "\n");
  }
}

}  // namespace sealwright
