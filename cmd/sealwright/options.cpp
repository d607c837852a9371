/*
 * Binds each command-line option to a field of Options in one table, used both to parse the
 * arguments and to print the usage entries, so the two cannot drift apart. ParseOptions fills the
 * fields and turns the flag parser's three outcomes into the command's four.
 */
#include "sealwright/options.h"

namespace sealwright {
namespace {

void defineFlags(FlagSet& set, Options& options, bool* version) {
  set.Bool(&options.sha1Only, "1", "Generate only SHA1");
  set.Bool(&options.sha256Only, "2", "Generate only SHA256");
  set.Bool(&options.checkOnly, "C", "Check Audit: Check the audit with a public key");
  set.Bool(&options.forceWrite, "F",
           "Force Write: Force the write of signature regardless of changes");
  set.Bool(&options.replaceOriginal, "R", "Replace Original: Replace original file with signed");
  set.Bool(version, "V", "Version: Display version and build");
  // The help names .pem files while the defaults are .key files (see
  // loadKey): scripts and peers match on the exact text, so it stays.
  set.String(&options.keyFile, "k",
             "Key File: Key to sign or check with (Default: private.pem for signing, "
             "public.pem for checking)");
  set.String(&options.outputDir, "o", "Output Dir: Write signed audits to specified directory");
  set.String(&options.keyPassphrase, "p",
             "Passphrase: Passphrase or filename with phrase for the private key");
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  bool version = false;
  FlagSet set;
  // The set writes through pointers into parsed.options, so a passphrase read before a later
  // argument fails may already be stored there; Start wipes it on every outcome but Run.
  defineFlags(set, parsed.options, &version);
  FlagSet::Result result = set.Parse(args);
  // Taken before the outcome is looked at, because Start blanks these values in argv even after
  // Help or Failed.
  parsed.textValues = std::move(result.textValues);
  switch (result.outcome) {
    case FlagSet::Outcome::Help:
      parsed.outcome = ParsedOptions::Outcome::Help;
      break;
    case FlagSet::Outcome::Failed:
      parsed.outcome = ParsedOptions::Outcome::Failed;
      parsed.message = std::move(result.message);
      break;
    case FlagSet::Outcome::Parsed:
      // Version counts only once the whole parse succeeds, and then wins over paths.
      parsed.outcome = version ? ParsedOptions::Outcome::Version : ParsedOptions::Outcome::Run;
      parsed.options.paths = std::move(result.positional);
      break;
  }
  return parsed;
}

std::string OptionListing() {
  Options unused;
  bool version = false;
  FlagSet set;
  defineFlags(set, unused, &version);
  return set.Listing();
}

}  // namespace sealwright
