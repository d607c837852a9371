/*
 * Turns argv into the options of a run, a request for help or the version, or a usage error with
 * its text. ParseOptions hands common::ReadOptions a table and a callback that checks and stores
 * one value at a time; rules that span several options wait until reading is over. The value
 * helpers return an empty optional for text they refuse, and the callback words the refusal.
 * AsksForJson scans argv by itself, so it still answers when parsing has failed.
 */
#include "sealwright-verify/options.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "common/keys.h"
#include "common/option_values.h"
#include "common/read_options.h"

namespace gate {
namespace {

// Values for the options that have no short form.
enum LongOnly : int {
  // Starting above every char value keeps these codes apart from the letters 'k', 'q' and 'h',
  // which share the switch in ParseOptions.
  kRequire = 256,
  kManifest,
  kAllowExtra,
  kList,
  kKeyId,
  kPrintKeyId,
  kJson,
  kVersion,
  kInclude,
  kExclude,
  kAllowNoncanonical,
  kMinKeyBits,
  kName,
  kMinSequence,
  kState,
  kAllowUnsignedManifest,
};

// The largest --min-key-bits: far above any RSA key in use, and small
// enough to compare with any key's size.
constexpr long kMostKeyBits = 1 << 20;

// Takes digits only, so a sign or a space is refused. The length limit comes before the
// arithmetic: seven digits reach at most 9999999, which a long holds, and the ceiling of 1048576
// has seven digits itself. Leading zeros count towards the length, so "0002048" gives 2048 while
// "00002048" is refused.
std::optional<int> bitsFrom(std::string_view text) {
  if (text.empty() || text.size() > 7) return std::nullopt;
  long bits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  if (bits > kMostKeyBits) return std::nullopt;
  return static_cast<int>(bits);
}

constexpr size_t kKeyIdDigits = 64;  // a SHA-256 in hex

std::optional<Requirement> requirementNamed(std::string_view name) {
  if (name == "sha256") return Requirement::SHA256;
  if (name == "both") return Requirement::Both;
  if (name == "any") return Requirement::Any;
  return std::nullopt;
}

// Accepts either case and returns lower case, the one form that Options::keyIds holds, so a pinned
// id does not depend on how it was typed.
std::optional<std::string> keyIdFrom(std::string_view text) {
  if (text.size() != kKeyIdDigits) return std::nullopt;
  std::string id;
  for (char c : text) {
    // The ctype functions are defined only for unsigned char values and EOF, and a plain char may
    // be negative for bytes above 127.
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return id;
}

}  // namespace

ParsedOptions ParseOptions(int argc, char** argv) {
  // The null flag column makes getopt_long return the last column, the code the switch below
  // tests. An option added here needs a case there too, or it is accepted and does nothing.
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
      {"include", required_argument, nullptr, kInclude},
      {"exclude", required_argument, nullptr, kExclude},
      {"allow-noncanonical", no_argument, nullptr, kAllowNoncanonical},
      {"min-key-bits", required_argument, nullptr, kMinKeyBits},
      {"name", required_argument, nullptr, kName},
      {"min-sequence", required_argument, nullptr, kMinSequence},
      {"state", required_argument, nullptr, kState},
      {"allow-unsigned-manifest", no_argument, nullptr, kAllowUnsignedManifest},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  // Only noted during reading, so that an option refused later on the line still gives a usage
  // error rather than the help.
  bool help = false;
  bool version = false;
  // Takes one option getopt_long gave, with optarg; why its value is refused.
  auto take = [&](int c) -> std::optional<std::string> {
    switch (c) {
      case 'k':
        // keyFiles takes its own copy before HideTokenPin is handed argv's storage, so the stored
        // value stays whole whatever that call does to the text.
        options.keyFiles.emplace_back(optarg);
        common::HideTokenPin(optarg);
        break;
      case kRequire: {
        std::optional<Requirement> require = requirementNamed(optarg);
        if (!require) {
          return "--require must be sha256, both or any, not '" + std::string(optarg) + "'";
        }
        options.require = *require;
        break;
      }
      case kManifest:
        // A repeated --manifest replaces the earlier one, whereas --key and --key-id add to their
        // lists.
        options.manifest = optarg;
        break;
      case kAllowExtra:
        options.allowExtra = true;
        break;
      case kList:
        options.list = true;
        break;
      case kKeyId: {
        std::optional<std::string> id = keyIdFrom(optarg);
        if (!id) {
          return "--key-id must be 64 hex digits, not '" + std::string(optarg) + "'";
        }
        options.keyIds.push_back(*std::move(id));
        break;
      }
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
      case kInclude:
        options.patterns.Include(optarg);
        break;
      case kExclude:
        options.patterns.Exclude(optarg);
        break;
      case kAllowNoncanonical:
        options.allowNoncanonical = true;
        break;
      case kMinKeyBits: {
        std::optional<int> bits = bitsFrom(optarg);
        if (!bits) {
          return "--min-key-bits must be a whole number of bits up to " +
                 std::to_string(kMostKeyBits) + ", not '" + std::string(optarg) + "'";
        }
        options.minKeyBits = *bits;
        break;
      }
      case kName:
        if (std::optional<std::string> wrong = common::NameRefusal(optarg)) return wrong;
        options.name = optarg;
        break;
      case kMinSequence:
        options.minSequence = common::SequenceFrom(optarg);
        if (!options.minSequence) {
          return common::SequenceRefusal("--min-sequence", optarg);
        }
        break;
      case kState:
        options.state = optarg;
        break;
      case kAllowUnsignedManifest:
        options.allowUnsignedManifest = true;
        break;
    }
    return std::nullopt;
  };
  // The leading colon in the short options makes getopt_long report a missing argument as ':'
  // rather than '?', and print no message of its own.
  std::optional<std::string> refusal =
      common::ReadOptions(argc, argv, ":k:qh", kOptions, common::AfterRefusal::kStop, take);
  if (refusal) return UsageError{*std::move(refusal)};
  // Filled in only after reading, so that public.key is not trusted alongside the keys given with
  // -k.
  if (options.keyFiles.empty()) options.keyFiles.emplace_back("public.key");
  if (help) return ShowHelp{};
  if (version) return ShowVersion{};
  // getopt_long has moved the paths behind the options by now, so optind marks the first path even
  // for "a.audit --quiet b.audit", which yields a.audit and b.audit.
  for (int i = optind; i < argc; ++i) options.paths.emplace_back(argv[i]);
  // Printing key ids needs the keys alone, so that mode may go without paths.
  if (options.paths.empty() && !options.printKeyId) return UsageError{"no paths given"};
  if ((options.name || options.minSequence || options.state) && !options.manifest) {
    return UsageError{"--name, --min-sequence and --state hold a signed manifest: give --manifest"};
  }
  return options;
}

bool AsksForJson(int argc, char** argv) {
  constexpr std::string_view kJsonOption = "--json";
  // Each argument is compared with the equally long start of --json: "--js" matches, while
  // "--jsonl" is longer than the whole name and does not. The minimum of three characters keeps
  // out "-" and an empty argument, which would otherwise count as prefixes.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    // No other long option begins with "--j".
    if (arg.size() >= 3 && kJsonOption.substr(0, arg.size()) == arg) return true;
  }
  return false;
}

// Kept by hand beside kOptions: a new option or a changed default, such as Options::minKeyBits or
// the public.key set in ParseOptions, has to be entered here as well.
std::string HelpText(const std::string& programName) {
  return "Usage: " + programName + " [options] PATH...\n" +
         "Checks every file under PATH as a release gate: each must be an audit file\n"
         "whose signatures verify with a trusted public key. Links are never followed.\n"
         "Exits 0 when all pass, 1 when any fails, 2 on a usage or start-up error.\n"
         "\n"
         "Options:\n"
         "  -k, --key FILE       a trusted public key; repeat to trust several\n"
         "                       (default: public.key)\n"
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
         "      --include GLOB   below a directory, judge only the files whose path\n"
         "                       from it matches GLOB (fnmatch, * matching /)\n"
         "      --exclude GLOB   below a directory, leave out the paths matching GLOB\n"
         "      --list           print the gathered paths, as manifest lines, and exit\n"
         "      --key-id HEX     trust only the key with this id, the SHA-256 of its\n"
         "                       DER SubjectPublicKeyInfo; may be repeated\n"
         "      --print-key-id   print each key's id and exit\n"
         "      --min-key-bits N refuse keys under N bits (default: 2048)\n"
         "      --allow-noncanonical\n"
         "                       pass signature lines in any form the format reads,\n"
         "                       not only as sealwright writes them\n"
         "  -q, --quiet          print only the files that fail, and the summary\n"
         "      --json           print JSON Lines\n"
         "  -h, --help           print this help and exit\n"
         "      --version        print the version and exit\n";
}

}  // namespace gate
