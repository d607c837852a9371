#include "sealwright-manifest/options.h"

#include <getopt.h>

#include "common/keys.h"
#include "common/option_values.h"
#include "util/option_errors.h"

namespace make_manifest {
namespace {

// Values for the options that have no short form.
enum LongOnly : int {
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
  // Our messages name the option the same way everywhere (RefusedOption).
  util::ResetGetopt();

  Options options;
  bool help = false;
  bool version = false;
  std::optional<UsageError> failure;
  for (;;) {
    const int before = optind;
    int c = getopt_long(argc, argv, ":k:p:o:h", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'k':
        options.keyFile = optarg;
        break;
      case 'p':
        // Every -p is blanked, also after a usage error further on.
        options.passphrase = optarg;
        common::BlankArgument(optarg);
        break;
      case kName:
        if (std::optional<std::string> refusal = common::NameRefusal(optarg); refusal && !failure) {
          failure = UsageError{*std::move(refusal)};
        }
        options.name = optarg;
        break;
      case kSequence:
        options.sequence = common::SequenceFrom(optarg);
        if (!options.sequence && !failure) {
          failure = UsageError{common::SequenceRefusal("--sequence", optarg)};
        }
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
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      default:
        if (!failure) failure = UsageError{common::GetoptRefusal(c, argv, before)};
        break;
    }
  }
  if (failure || help || version) {
    // Nothing will be signed: keep no copy of the passphrase.
    common::WipeSecret(options.passphrase);
    if (failure) return *failure;
    return help ? ParsedOptions(ShowHelp{}) : ParsedOptions(ShowVersion{});
  }
  if (options.keyFile.empty()) return UsageError{"no key given (-k KEY)"};
  if (options.name.empty()) return UsageError{"no name given (--name NAME)"};
  if (optind >= argc) return UsageError{"no directory given"};
  if (argc - optind > 1)
    return UsageError{"one directory only, not " + std::to_string(argc - optind)};
  options.dir = argv[optind];
  return options;
}

std::string HelpText(const std::string& programName) {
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
