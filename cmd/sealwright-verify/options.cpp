#include "cmd/sealwright-verify/options.h"

#include <getopt.h>

#include <cctype>
#include <string_view>

#include "pkg/manifest/format.h"
#include "pkg/util/option_errors.h"
#include "pkg/util/printable.h"

namespace gate {
namespace {

// Values for the options that have no short form.
enum LongOnly : int {
  kRequire = 256,
  kManifest,
  kAllowExtra,
  kList,
  kKeyId,
  kPrintKeyId,
  kJson,
  kVersion,
  kName,
  kMinSequence,
  kState,
  kAllowUnsignedManifest,
};

constexpr size_t kKeyIdDigits = 64;  // a SHA-256 in hex

std::optional<uint64_t> sequenceFrom(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > manifest::kMaxSequence) return std::nullopt;
  return value;
}

std::optional<Requirement> requirementNamed(std::string_view name) {
  if (name == "sha256") return Requirement::SHA256;
  if (name == "both") return Requirement::Both;
  if (name == "any") return Requirement::Any;
  return std::nullopt;
}

std::optional<std::string> keyIdFrom(std::string_view text) {
  if (text.size() != kKeyIdDigits) return std::nullopt;
  std::string id;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv) {
  static const option kOptions[] = {
      {"key", required_argument, nullptr, 'k'},
      {"require", required_argument, nullptr, kRequire},
      {"manifest", required_argument, nullptr, kManifest},
      {"allow-extra", no_argument, nullptr, kAllowExtra},
      {"list", no_argument, nullptr, kList},
      {"key-id", required_argument, nullptr, kKeyId},
      {"print-key-id", no_argument, nullptr, kPrintKeyId},
      {"quiet", no_argument, nullptr, 'q'},
      {"json", no_argument, nullptr, kJson},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"name", required_argument, nullptr, kName},
      {"min-sequence", required_argument, nullptr, kMinSequence},
      {"state", required_argument, nullptr, kState},
      {"allow-unsigned-manifest", no_argument, nullptr, kAllowUnsignedManifest},
      {nullptr, 0, nullptr, 0},
  };
  // getopt_long keeps its place in globals; start it afresh, as the BSDs
  // and glibc each want, so that parsing twice in one process works. Its
  // own messages are off: ours name the option the same way everywhere.
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__)
  optreset = 1;
  optind = 1;
#else
  optind = 0;
#endif
  opterr = 0;

  Options options;
  bool help = false;
  bool version = false;
  for (;;) {
    const int before = optind;
    int c = getopt_long(argc, argv, ":k:qh", kOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'k':
        options.keyFile = optarg;
        break;
      case kRequire: {
        std::optional<Requirement> require = requirementNamed(optarg);
        if (!require) {
          return UsageError{"--require must be sha256, both or any, not '" + std::string(optarg) +
                            "'"};
        }
        options.require = *require;
        break;
      }
      case kManifest:
        options.manifest = optarg;
        break;
      case kAllowExtra:
        options.allowExtra = true;
        break;
      case kList:
        options.list = true;
        break;
      case kKeyId:
        options.keyId = keyIdFrom(optarg);
        if (!options.keyId) {
          return UsageError{"--key-id must be 64 hex digits, not '" + std::string(optarg) + "'"};
        }
        break;
      case kPrintKeyId:
        options.printKeyId = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kJson:
        options.json = true;
        break;
      case 'h':
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      case kName:
        if (!manifest::IsValidName(optarg)) {
          return UsageError{"--name must be 1 to 64 characters from A-Za-z0-9._-, not '" +
                            util::PrintablePath(optarg) + "'"};
        }
        options.name = optarg;
        break;
      case kMinSequence:
        options.minSequence = sequenceFrom(optarg);
        if (!options.minSequence) {
          return UsageError{
              "--min-sequence must be a decimal integer from 0 to 9223372036854775807, not '" +
              util::PrintablePath(optarg) + "'"};
        }
        break;
      case kState:
        options.state = optarg;
        break;
      case kAllowUnsignedManifest:
        options.allowUnsignedManifest = true;
        break;
      case ':':
        return UsageError{"option '" + util::RefusedOption(argv, before) + "' needs a value"};
      default:
        return UsageError{util::OptionMisuse(argv, before)};
    }
  }
  if (help) return ShowHelp{};
  if (version) return ShowVersion{};
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(argv[i]);
  if (options.paths.empty() && !options.printKeyId) return UsageError{"no paths given"};
  if ((options.name || options.minSequence || options.state) && !options.manifest) {
    return UsageError{"--name, --min-sequence and --state hold a signed manifest: give --manifest"};
  }
  return options;
}

std::string HelpText(const std::string& programName) {
  return "Usage: " + programName + " [options] PATH...\n" +
         "Checks every file under PATH as a release gate: each must be an audit file\n"
         "whose signatures verify with the public key. Exits 0 when all pass, 1 when\n"
         "any fails, 2 on a usage or start-up error.\n"
         "\n"
         "Options:\n"
         "  -k, --key FILE       public key (default: public.key)\n"
         "      --require WHAT   sha256 (default): a valid SHA-256 line is required;\n"
         "                       both: both lines must be valid; any: as sealwright -C\n"
         "      --manifest FILE  the signed manifest the release must match, as\n"
         "                       sealwright-manifest writes it\n"
         "      --name NAME      the manifest must be of the release NAME\n"
         "      --min-sequence N the manifest's sequence must be N or more\n"
         "      --state FILE     the manifest's sequence must be no less than the one\n"
         "                       FILE holds for its name; a pass records it there\n"
         "      --allow-unsigned-manifest\n"
         "                       take a names-only manifest, as --list writes it\n"
         "      --allow-extra    files not in the manifest do not fail\n"
         "      --list           print the gathered paths, as manifest lines, and exit\n"
         "      --key-id HEX     the SHA-256 of the key's DER SubjectPublicKeyInfo\n"
         "      --print-key-id   print the key's id and exit\n"
         "  -q, --quiet          print only the files that fail, and the summary\n"
         "      --json           print JSON Lines\n"
         "  -h, --help           print this help and exit\n"
         "      --version        print the version and exit\n";
}

}  // namespace gate
