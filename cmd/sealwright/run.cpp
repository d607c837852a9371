#include "sealwright/run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <variant>

#include "check/audit_file.h"
#include "check/judge.h"
#include "check/signed_file.h"
#include "fs/atomic_write.h"
#include "sealwright/log.h"
#include "util/path.h"
#include "util/printable.h"
#include "util/syserr.h"

namespace sealwright {
namespace {

// The permission bits of a new signed file: the source's, never more than
// 0644, so that nobody may read the signed copy who could not read the
// source; always writable by its owner, so that the next run can sign it
// again.
mode_t newFileMode(mode_t source) { return (source & 0644) | 0200; }

// Puts back what an earlier run left unfinished at path (see
// RecoverInterruptedWrite), with a line for each thing done; its failure
// when path is not to be used.
util::Error recoverWrite(const std::string& path, int dir = AT_FDCWD,
                         const std::string& name = "") {
  util::Result<fs::Recovery> recovery = fs::RecoverInterruptedWrite(path, dir, name);
  if (!recovery.ok()) return recovery.error();
  if (!recovery->removed.empty()) Log("Removed unfinished file: " + recovery->removed);
  if (!recovery->restoredFrom.empty()) {
    Log("Restored file: " + path + " from " + recovery->restoredFrom);
  }
  return util::Error();
}

// Where a signed file goes: into the output directory, over the input, or
// beside it with ".signed" appended. Over the input, it goes only into the
// very file that was read (source), whatever the name leads to by now.
// Into the output directory, it goes into the directory start-up opened,
// whatever is at its name by now. The path written, or the line that
// reports the failure.
util::Result<std::string> writeFile(const Options& options, const fs::OutputDirectory* outputDir,
                                    const std::string& path, const check::Content& content,
                                    const sign::Signatures& signatures) {
  std::string output;
  fs::WriteOptions write;
  write.newMode = newFileMode(content.mode());
  if (!options.outputDir.empty()) {
    output = util::JoinPath(options.outputDir, util::BaseName(path));
    // A link on the way to the directory was refused: no file goes there.
    if (outputDir == nullptr || outputDir->refused()) {
      return util::Error::Wrap("error writing file: " + output,
                               util::SysError("open", output, EACCES));
    }
    write.dir = outputDir->fd();
    write.name = util::BaseName(path);
  } else if (options.replaceOriginal) {
    output = path;
    write.mustBe = &content.source();
  } else {
    output = path + ".signed";
  }
  if (output != path) {
    if (util::Error err = recoverWrite(output, write.dir, write.name)) {
      return util::Error::Wrap("error writing file: " + output, err);
    }
  }
  if (util::Error err = check::WriteSignedFile(output, content.view(), signatures, write)) {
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
// Log escapes the controls of the whole line, the error's paths with them.
void logUnreadable(const std::string& name, const util::Error& error) {
  Log("ERROR: Reading file: " + name + ": " + error.message());
}
void logRefused(const std::string& name) {
  // Plugin content reads as any other refused file: scripts match the line.
  Log("ERROR: File does not appear to be an .audit file - " + name);
}

}  // namespace

// Checking has no options of its own; it takes them as signing does.
Counts Run(const Options& /*options*/, const fs::FileList& files, sign::Verifier& verifier) {
  // A line per file, and nothing changed on disk that a line must be out
  // for before the next file: the lines go out a few dozen at a time.
  HeldLog held;
  Counts counts;
  for (const std::string& path : files.paths()) {
    std::string name = displayName(path);
    check::Judgement judgement = check::Judge(path, verifier);
    switch (judgement.finding) {
      case check::Finding::Unreadable:
        logUnreadable(name, judgement.error);
        break;
      case check::Finding::Refused:
        logRefused(name);
        break;
      case check::Finding::NoSignature:
        Log("NONE    - " + name);
        ++counts.noSignature;
        break;
      case check::Finding::Invalid:
        Log("INVALID - " + name + " - " + judgement.error.message());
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

Counts Run(const Options& options, const fs::FileList& files, sign::Signer& signer,
           const fs::OutputDirectory* outputDir) {
  Counts counts;
  for (const std::string& path : files.paths()) {
    std::string name = displayName(path);
    if (util::Error err = recoverWrite(path)) {
      logUnreadable(name, err);
      continue;
    }
    check::AuditFile read = check::ReadAuditFile(path);
    auto* file = std::get_if<check::SignedFile>(&read);
    if (auto* unreadable = std::get_if<check::Unreadable>(&read)) {
      logUnreadable(name, unreadable->error);
      continue;
    }
    if (file == nullptr) {
      logRefused(name);
      continue;
    }
    const check::Content& content = file->content;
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
    util::Result<std::string> output = writeFile(options, outputDir, path, content, *computed);
    if (!output.ok()) {
      Log(output.error().message());
      continue;
    }
    Log("Signed file: " + *output + "\n");
    ++counts.written;
  }
  return counts;
}

void LogSummary(const Options& options, const fs::FileList& files, const Counts& counts) {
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
