#include "cmd/sealwright-verify/options.h"

#include <getopt.h>

#include <cctype>
#include <string_view>

#include "pkg/util/option_errors.h"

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
};

constexpr size_t kKeyIdDigits = 64;  // a SHA-256 in hex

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
         "      --manifest FILE  the paths expected, one per line as printed\n"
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
