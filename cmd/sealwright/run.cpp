#include "cmd/sealwright/run.h"

#include <string>
#include <utility>

#include "cmd/sealwright/log.h"
#include "pkg/audit/audit.h"
#include "pkg/plugin/plugin.h"
#include "pkg/sign/signed_file.h"
#include "pkg/util/path.h"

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

// Reads each file of files and hands the audit files to process(path, name,
// content, existing signatures); logs the files that cannot be read or are
// no audit files.
template <typename Process>
void forEachAudit(const filelist::FileList& files, Process process) {
  for (const std::string& path : files.paths()) {
    std::string name = util::BaseName(path);
    util::Result<sign::SignedFile> file = sign::ReadSignedFile(path);
    if (!file.ok()) {
      Log("ERROR: Reading file: " + name + ": " + file.error().message());
      continue;
    }
    std::string_view text = file->content.view();
    if (!audit::IsAudit(text) || plugin::IsPlugin(text)) {
      Log("ERROR: File does not appear to be an .audit file - " + name);
      continue;
    }
    process(path, name, file->content, file->signatures);
  }
}

}  // namespace

// Checking has no options of its own; it takes them as signing does.
Counts Run(const Options& /*options*/, const filelist::FileList& files, sign::Verifier& verifier) {
  Counts counts;
  forEachAudit(files, [&](const std::string&, const std::string& name, const sign::Content& content,
                          const sign::Signatures& existing) {
    if (existing.empty()) {
      Log("NONE    - " + name);
      ++counts.noSignature;
      return;
    }
    if (util::Error err = verifier.Verify(content.view(), existing)) {
      Log("INVALID - " + name + " - " + err.message());
      ++counts.invalid;
      return;
    }
    Log("Valid   - " + name);
    ++counts.valid;
  });
  return counts;
}

Counts Run(const Options& options, const filelist::FileList& files, sign::Signer& signer) {
  Counts counts;
  forEachAudit(files, [&](const std::string& path, const std::string& name,
                          const sign::Content& content, const sign::Signatures& existing) {
    util::Result<sign::Signatures> computed =
        signer.Sign(content.view(), options.sha1Only, options.sha256Only);
    if (!computed.ok()) {
      Log("ERROR: Computing signatures: " + name + ": " + computed.error().message());
      return;
    }
    if (existing.MatchesUnpaired(*computed) && !options.forceWrite) {
      Log("  - No change, not writing file: " + name);
      return;
    }
    util::Result<std::string> output =
        writeFile(options, path, content.view(), content.source(), *computed);
    if (!output.ok()) {
      Log(output.error().message());
      return;
    }
    Log("Signed file: " + *output + "\n");
    ++counts.written;
  });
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
