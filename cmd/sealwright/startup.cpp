#include "sealwright/startup.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <openssl/crypto.h>

#include "common/command_line.h"
#include "common/keys.h"
#include "common/write.h"
#include "sealwright/log.h"
#include "util/version.h"

namespace sealwright {
namespace {

void writeUsage(const std::string& programName) {
  common::WriteStderr("Usage: " + programName + " [options] <file> [files..]\n" +
                      "\nPositional:\n"
                      "  file    - File to sign\n"
                      "\nOptions:\n" +
                      OptionListing());
}

void displayVersion() {
  std::string text = std::string("Version: ") + kVersion + "\n" + "Date:    " + kDate + "\n" +
                     "Build:   " + kBuild + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Blanks the -p values, and the PIN of a -k token URI, in the process's own
// argument vector, so that other users listing processes no longer see the
// passphrase or PIN once it is parsed.
void hidePassphrase(int argc, char** argv, const ParsedOptions& parsed) {
  for (const FlagSet::Result::ValueSpan& span : parsed.textValues) {
    if (span.arg + 1 >= static_cast<size_t>(argc)) continue;
    char* value = argv[span.arg + 1] + span.offset;
    if (span.name == "k") common::HideTokenPin(value);
    if (span.name == "p") common::BlankArgument(value);
  }
}

ExitStatus fatal(std::string_view message) {
  Log(message);
  return ExitStatus{1};
}

// The key of the run, or the fatal line's text. The passphrase is wiped
// whatever the outcome.
util::Result<RunKey> loadKey(Options& options) {
  // The defaults are public.key and private.key although the -k help names
  // .pem files: both texts are matched exactly by scripts and peers, so
  // neither is brought in line with the other.
  if (options.checkOnly) {
    if (options.keyFile.empty()) options.keyFile = "public.key";
    util::Result<sign::Verifier> verifier = common::LoadVerifier(options.keyFile);
    if (!verifier.ok()) return util::Error::Wrap("Invalid public key", verifier.error());
    return RunKey(*std::move(verifier));
  }
  if (options.keyFile.empty()) options.keyFile = "private.key";
  // The passphrase, and a PIN in a token URI, are needed for loading only;
  // no copy of them is kept around.
  util::Result<sign::Signer> signer = common::LoadSigner(options.keyFile, options.keyPassphrase);
  if (!signer.ok()) return util::Error::Wrap("Invalid private key", signer.error());
  return RunKey(*std::move(signer));
}

}  // namespace

std::variant<Prepared, ExitStatus> Start(int argc, char** argv) {
  const std::string programName = common::ProgramName(argc, argv, "sealwright");

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  ParsedOptions parsed = ParseOptions(args);
  hidePassphrase(argc, argv, parsed);
  for (std::string& arg : args) OPENSSL_cleanse(arg.data(), arg.size());
  Options& options = parsed.options;
  if (parsed.outcome != ParsedOptions::Outcome::Run) common::WipeSecret(options.keyPassphrase);
  switch (parsed.outcome) {
    case ParsedOptions::Outcome::Help:
      writeUsage(programName);
      return ExitStatus{0};
    case ParsedOptions::Outcome::Failed:
      common::WriteStderr(parsed.message + "\n");
      writeUsage(programName);
      return ExitStatus{2};
    case ParsedOptions::Outcome::Version:
      displayVersion();
      return ExitStatus{0};
    case ParsedOptions::Outcome::Run:
      break;
  }

  if (options.paths.empty()) {
    common::WipeSecret(options.keyPassphrase);
    writeUsage(programName);
    return fatal("Missing required parameters.");
  }

  util::Result<RunKey> key = loadKey(options);
  if (!key.ok()) return fatal(key.error().message());
  std::optional<fs::OutputDirectory> output;
  if (!options.checkOnly && !options.outputDir.empty()) {
    util::Result<fs::OutputDirectory> prepared = fs::OutputDirectory::Prepare(options.outputDir);
    if (!prepared.ok()) return fatal("Invalid output directory: " + prepared.error().message());
    output.emplace(*std::move(prepared));
  }

  util::Result<fs::FileList> files = fs::FileList::Gather(options.paths);
  // "Unabled" as it has always read: stored logs, scripts and peers match
  // on the exact text, so it must not be corrected.
  if (!files.ok()) return fatal("Unabled to find files: " + files.error().message());
  if (files->size() == 0) return fatal("No files to process.");

  return Prepared{std::move(options), *std::move(files), *std::move(key), std::move(output)};
}

}  // namespace sealwright
