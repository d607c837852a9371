#include <cstdint>
#include <string>
#include <utility>

#include "cmd/sealwright/log.h"
#include "cmd/sealwright/settings.h"
#include "pkg/audit/audit.h"
#include "pkg/plugin/plugin.h"
#include "pkg/sign/sign.h"
#include "pkg/util/path.h"

namespace sealwright {
namespace {

// Where a signed file goes: into the output directory, over the input, or
// beside it with ".signed" appended. Over the input, it goes only into the
// very file that was read (source), whatever the name leads to by now.
std::pair<std::string, util::Error> writeFile(const std::string& path, std::string_view content,
                                              const util::FileId& source,
                                              const sign::Signatures& signatures) {
  std::string output;
  const util::FileId* mustBe = nullptr;
  if (!settings.outputDir.empty()) {
    output = util::JoinPath(settings.outputDir, util::BaseName(path));
  } else if (settings.replaceOriginal) {
    output = path;
    mustBe = &source;
  } else {
    output = path + ".signed";
  }
  if (util::Error err = sign::WriteSignedFile(output, content, signatures, mustBe)) {
    return {output, util::Error::New("error writing file: " + output + ": " + err.message())};
  }
  return {output, util::Error()};
}

struct Counts {
  int64_t valid = 0;
  int64_t invalid = 0;
  int64_t unsigned_ = 0;
  int64_t written = 0;
};

void checkFile(const std::string& name, std::string_view content, const sign::Signatures& existing,
               Counts& counts) {
  if (existing.empty()) {
    Log("NONE    - " + name);
    ++counts.unsigned_;
    return;
  }
  if (util::Error err = sign::VerifySignatures(content, existing)) {
    Log("INVALID - " + name + " - " + err.message());
    ++counts.invalid;
    return;
  }
  Log("Valid   - " + name);
  ++counts.valid;
}

void signFile(const std::string& path, const std::string& name, std::string_view content,
              const util::FileId& source, const sign::Signatures& existing, Counts& counts) {
  auto [computed, err] = sign::ComputeSignatures(content, settings.sha1Only, settings.sha256Only);
  if (err) {
    Log("ERROR: Computing signatures: " + name + ": " + err.message());
    return;
  }
  if (existing.Equals(computed) && !settings.forceWrite) {
    Log("  - No change, not writing file: " + name);
    return;
  }
  auto [output, writeErr] = writeFile(path, content, source, computed);
  if (writeErr) {
    Log(writeErr.message());
    return;
  }
  Log("Signed file: " + output + "\n");
  ++counts.written;
}

}  // namespace

void main() {
  Counts counts;
  for (const std::string& path : files.Iter()) {
    std::string name = util::BaseName(path);
    auto [content, existing, err] = sign::ReadSignedFile(path);
    if (err) {
      Log("ERROR: Reading file: " + name + ": " + err.message());
      continue;
    }
    std::string_view text = content.view();
    if (!audit::IsAudit(text) || plugin::IsPlugin(text)) {
      Log("ERROR: File does not appear to be an .audit file - " + name);
      continue;
    }
    if (settings.checkOnly) {
      checkFile(name, text, existing, counts);
    } else {
      signFile(path, name, text, content.source(), existing, counts);
    }
  }

  const std::string evaluated = std::to_string(files.Length);
  if (settings.checkOnly) {
    Log("Files evaluated:   " + evaluated + "\n");
    Log("Valid signature:   " + std::to_string(counts.valid) + "\n");
    Log("Invalid signature: " + std::to_string(counts.invalid) + "\n");
    Log("No signature:      " + std::to_string(counts.unsigned_) + "\n");
  } else {
    Log("Files evaluated: " + evaluated + "\n");
    Log("Files written:   " + std::to_string(counts.written) + "\n");
  }
}

}  // namespace sealwright
