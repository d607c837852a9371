/*
 * Parses the manifest command's line into options to run with, or into help, version or a usage
 * error. ReadOptions drives the loop and calls take for each option, which fills the local options
 * and flags as it goes. Only after the whole line is read are the outcomes weighed: a refusal
 * first, then help, then version, then the required values and the single directory.
 */
#include "sealwright-manifest/options.h"

#include "common/keys.h"
#include "common/option_values.h"
#include "common/read_options.h"

namespace make_manifest {
namespace {

// Values for the options that have no short form.
enum LongOnly : int {
  // Starts above every character value, so these codes cannot clash with short options such as
  // 'k'.
  kName = 256,
  kSequence,
  kInclude,
  kExclude,
  kVersion,
};

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"key", required_argument, nullptr, 'k'},
      {"passphrase", required_argument, nullptr, 'p'},
      {"name", required_argument, nullptr, kName},
      {"sequence", required_argument, nullptr, kSequence},
      {"include", required_argument, nullptr, kInclude},
      {"exclude", required_argument, nullptr, kExclude},
      {"output", required_argument, nullptr, 'o'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  bool help = false;
  bool version = false;
  // Takes one option getopt_long gave, with optarg; why its value is refused.
  auto take = [&](int c) -> std::optional<std::string> {
    switch (c) {
      case 'k':
        // Copied before the PIN is hidden: HideTokenPin overwrites the argv text that optarg
        // points to, and loading needs the real PIN.
        options.keyFile = optarg;
        common::HideTokenPin(optarg);
        break;
      case 'p':
        // The copy must come first here too, or the passphrase would be all "*"s.
        options.passphrase = optarg;
        common::BlankArgument(optarg);
        break;
      case kName:
        options.name = optarg;
        // The name is stored even when refused; the refusal makes the parse fail, so it is never
        // used.
        return common::NameRefusal(optarg);
      case kSequence:
        options.sequence = common::SequenceFrom(optarg);
        // An empty optional here means unreadable text; left unset without a refusal, it means the
        // option was not given.
        if (!options.sequence) return common::SequenceRefusal("--sequence", optarg);
        break;
      case kInclude:
        options.patterns.Include(optarg);
        break;
      case kExclude:
        options.patterns.Exclude(optarg);
        break;
      case 'o':
        options.output = optarg;
        break;
      case 'h':
        // Only noted, so that reading goes on and a later bad option still wins over help.
        help = true;
        break;
      case kVersion:
        version = true;
        break;
    }
    return std::nullopt;
  };
  // Read on past a usage error: every -p is blanked, also after it.
  std::optional<std::string> failure =
      common::ReadOptions(argc, argv, ":k:p:o:h", kOptions, common::AfterRefusal::kReadOn, take);
  if (failure || help || version) {
    // Nothing will be signed: keep no copy of the passphrase.
    common::WipeSecret(options.passphrase);
    if (failure) return UsageError{*std::move(failure)};
    return help ? ParsedOptions(ShowHelp{}) : ParsedOptions(ShowVersion{});
  }
  // Checked after help and version, which need no key, name or directory. An empty value, as in -k
  // "", counts as not given.
  if (options.keyFile.empty()) return UsageError{"no key given (-k KEY)"};
  if (options.name.empty()) return UsageError{"no name given (--name NAME)"};
  if (optind >= argc) return UsageError{"no directory given"};
  // optind is the first operand, so argc 8 and optind 6 leave two, and the message says "not 2".
  if (argc - optind > 1)
    return UsageError{"one directory only, not " + std::to_string(argc - optind)};
  options.dir = argv[optind];
  return options;
}

std::string HelpText(const std::string& programName) {
  // The defaults and limits told here are kept by other code, such as NameRefusal and
  // SequenceFrom; change them together.
  return "Usage: " + programName + " -k KEY --name NAME [options] DIR\n" +
         "Writes the signed manifest of the release in DIR: the SHA-256 of every\n"
         "regular file under it, its name and sequence number, signed with the\n"
         "private key. Make it after signing the files. Exits 0 when it is written,\n"
         "1 when it could not be made, 2 on a usage error.\n"
         "\n"
         "Options:\n"
         "  -k, --key KEY         private key, as sealwright takes it\n"
         "  -p, --passphrase PASS the key's passphrase, or a file holding it\n"
         "      --name NAME       the release's name: 1 to 64 of A-Za-z0-9._-\n"
         "      --sequence N      0 to 2^63-1, larger for every later release\n"
         "                        (default: SOURCE_DATE_EPOCH, or the time now)\n"
         "      --include GLOB    list only the files whose path matches\n"
         "      --exclude GLOB    leave out the files whose path matches\n"
         "  -o, --output FILE     write the manifest to FILE (default: standard output)\n"
         "  -h, --help            print this help and exit\n"
         "      --version         print the version and exit\n";
}

}  // namespace make_manifest
