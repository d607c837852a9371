// Writes the benchmark's inputs. The same arguments always give the same
// bytes: the generator is seeded from the file's name and number only.
//
//   sealwright_bench_corpus small DIR COUNT           audits of 4 to 32 KiB
//   sealwright_bench_corpus big FILE MIB              one audit of MIB MiB
//   sealwright_bench_corpus templates DIR             tiny files, audit and not
//   sealwright_bench_corpus lines FILE COUNT          COUNT short signature lines
//                                                     above a tiny audit
//   sealwright_bench_corpus tree DIR TOP PERDIR TEMPLATE...
//
// The tree has TOP directories, each holding 10 x 10 directories of PERDIR
// files, so each top directory is a tenth of the tree with the same shape.
// Its files repeat the templates in the order given.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "sealwright_bench_corpus: %s\n", what.c_str());
  std::exit(1);
}

// splitmix64: small, fast, and the same everywhere.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    // The state only ever grows by a constant; the mixing below works on a copy, so the sequence
    // depends on nothing but the seed.
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1; n must not be 0. Each call uses up exactly one step of the generator.
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    // N comes from the array's type, so a list can grow without a count to update. A longer list
    // does change what each draw picks, and with it the bytes of the generated audits.
    return list[below(N)];
  }

 private:
  uint64_t state_;
};

const char* const kWords[] = {
    "password", "minimum",   "length",  "expiration", "root",   "login",   "disabled", "audit",
    "logging",  "service",   "enabled", "permission", "owner",  "group",   "world",    "writable",
    "kernel",   "module",    "network", "forwarding", "ipv6",   "cron",    "daemon",   "shell",
    "timeout",  "session",   "banner",  "warning",    "mount",  "option",  "nodev",    "nosuid",
    "noexec",   "partition", "sticky",  "bit",        "policy", "account", "lockout",  "history"};
const char* const kFiles[] = {"/etc/login.defs",
                              "/etc/ssh/sshd_config",
                              "/etc/passwd",
                              "/etc/shadow",
                              "/etc/security/limits.conf",
                              "/etc/fstab",
                              "/etc/sysctl.conf",
                              "/etc/audit/auditd.conf",
                              "/etc/crontab",
                              "/etc/pam.d/common-password",
                              "/etc/rsyslog.conf"};
const char* const kKeys[] = {"PASS_MAX_DAYS",
                             "PASS_MIN_DAYS",
                             "PermitRootLogin",
                             "minlen",
                             "max_log_file",
                             "ClientAliveInterval",
                             "LogLevel",
                             "umask",
                             "net.ipv4.ip_forward",
                             "kernel.randomize_va_space",
                             "remember"};

std::string sentence(Random& r, size_t words) {
  std::string s;
  // One draw per word, so a sentence of n words moves the generator on by n steps.
  for (size_t i = 0; i < words; ++i) {
    if (i > 0) s += ' ';
    s += r.pick(kWords);
  }
  return s;
}

// One realistic check: a file content check, a file check, a command check,
// a report, or a condition with checks inside.
void appendItem(Random& r, std::string& out, int number) {
  // The three moduli share no factor, so ids repeat only after 7 * 13 * 29 = 2639 items. Number 30
  // gives 30 % 7 + 1, 30 % 13 + 1 and 30 % 29 + 1, that is "3.5.2".
  char id[32];
  std::snprintf(id, sizeof id, "%d.%d.%d", number % 7 + 1, number % 13 + 1, number % 29 + 1);
  // Drawn before the kind is chosen, so this draw is spent even on the kinds that have no use for
  // a key. Moving it into the cases would change all that follows.
  const char* key = r.pick(kKeys);
  // Two of the five values lead to the content check, which makes it about 40 percent of the
  // items; each other kind gets about 20.
  switch (r.below(5)) {
    case 0:
    case 1:
      out += "<custom_item>\n  type        : FILE_CONTENT_CHECK\n  description : \"";
      // The length, 4 to 9 words, is an argument of sentence and so is drawn before the words. No
      // statement here leaves the order of its draws to the compiler, which keeps the bytes the
      // same everywhere.
      out.append(id).append(" Ensure ").append(sentence(r, 4 + r.below(6))).append("\"\n");
      out.append("  info        : \"").append(sentence(r, 12 + r.below(30))).append("\"\n");
      out.append("  file        : \"").append(r.pick(kFiles)).append("\"\n");
      out.append("  regex       : \"^[\\s]*").append(key).append("[\\s]*=\"\n");
      out.append("  expect      : \"^[\\s]*").append(key).append("[\\s]*=[\\s]*(");
      out.append(std::to_string(r.below(400))).append("|[1-9][0-9]?)$\"\n</custom_item>\n\n");
      break;
    case 2:
      out += "<custom_item>\n  type        : FILE_CHECK\n  description : \"";
      out.append(id).append(" ").append(sentence(r, 5)).append("\"\n");
      out.append("  file        : \"").append(r.pick(kFiles)).append("\"\n");
      // One digit is drawn from 0 to 4, so the modes run from 600 to 640.
      out.append("  mode        : \"6").append(std::to_string(r.below(5))).append("0\"\n");
      out += "  owner       : \"root\"\n  group       : \"root\"\n</custom_item>\n\n";
      break;
    case 3:
      out += "<report type:\"WARNING\">\n  description : \"";
      out.append(id).append(" ").append(sentence(r, 6 + r.below(10))).append("\"\n");
      out.append("  info        : \"").append(sentence(r, 20 + r.below(20))).append("\"\n");
      out += "</report>\n\n";
      break;
    default:
      // The only kind that nests: its check sits in the condition, and the report in the then
      // branch has a description of its own without the id.
      out += "<if>\n  <condition type:\"AND\">\n    <custom_item>\n      type        : CMD_EXEC\n";
      out.append("      description : \"").append(id).append(" ").append(sentence(r, 4));
      out.append("\"\n      cmd         : \"grep -E '^").append(key).append("' ");
      out.append(r.pick(kFiles)).append("\"\n      expect      : \"").append(key);
      out += "\"\n    </custom_item>\n  </condition>\n\n  <then>\n    <report type:\"PASSED\">\n";
      out.append("      description : \"").append(sentence(r, 8)).append("\"\n");
      out += "    </report>\n  </then>\n</if>\n\n";
      break;
  }
}

// The wrapper around the items of an audit. Both lengths count towards the sizes that audit and
// makeBig aim for.
constexpr std::string_view kOpen = "<check_type:\"Unix\">\n\n";
constexpr std::string_view kClose = "</check_type>\n";

void writeFile(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose is part of the test because buffered bytes may reach the disk only then, and a full
  // disk may show up no sooner.
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
      std::fclose(f) != 0) {
    die("cannot write " + path);
  }
}

void makeDir(const std::string& path) {
  // A directory that is already there is accepted, so a second run writes over the first. Only the
  // last part of the path is made; its parent must exist.
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) die("cannot create " + path);
}

// An audit of about size bytes: whole items until the next would not fit.
std::string audit(Random& r, size_t size) {
  std::string out(kOpen);
  std::string item;
  for (int n = 0;; ++n) {
    item.clear();
    appendItem(r, item, n);
    // The first item goes in whatever its length, so an audit is never without one. From then on
    // the closing tag is counted too, which keeps the result within size. The item that does not
    // fit has already been drawn and is dropped.
    if (n > 0 && out.size() + item.size() + kClose.size() > size) break;
    out += item;
  }
  out += kClose;
  return out;
}

void makeSmall(const std::string& dir, long count) {
  makeDir(dir);
  for (long i = 0; i < count; ++i) {
    // Each file has a generator of its own, so file 7 is the same whether 10 or 1000 files are
    // asked for.
    Random r(0x5ea1000000ull + static_cast<uint64_t>(i));
    char name[48];
    std::snprintf(name, sizeof name, "/audit-%04ld.audit", i);
    // below(28673) gives 0 to 28672, hence sizes from 4096 to 32768 with both ends included. This
    // is the generator's first draw, ahead of those for the items.
    writeFile(dir + name, audit(r, 4096 + r.below(32768 - 4096 + 1)));
  }
}

void makeBig(const std::string& path, long mib) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) die("cannot write " + path);
  // MiB to bytes: 3 becomes 3145728.
  const size_t size = static_cast<size_t>(mib) << 20;
  Random r(0xb16);
  std::string chunk(kOpen);
  size_t written = 0;
  // Unlike audit, this goes on until the size is reached, so the file may run over by part of its
  // last item. written holds what has left the chunk; both must be added to know the length so
  // far. With 0 MiB no item is made and just the two tags are written.
  for (int n = 0; written + chunk.size() + kClose.size() < size; ++n) {
    appendItem(r, chunk, n);
    // Handing over about 1 MiB at a time keeps memory small however large the file is.
    if (chunk.size() >= (1u << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      written += chunk.size();
      chunk.clear();
    }
  }
  // The rest of the items and the closing tag go out together; the chunk may hold nothing but the
  // tag.
  chunk += kClose;
  if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || std::fclose(f) != 0) {
    die("cannot write " + path);
  }
}

// The shortest signature lines that parse, the file's whole bulk, so that
// what the tool keeps per line shows in its peak memory.
void makeLines(const std::string& path, long count) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) die("cannot write " + path);
  std::string chunk;
  for (long n = 0; n < count; ++n) {
    // Each line is 11 bytes, so a million lines make 11 MB, and a chunk is handed over after 95326
    // of them.
    chunk += "TRUSTED 00\n";
    if (chunk.size() >= (1u << 20)) {
      std::fwrite(chunk.data(), 1, chunk.size(), f);
      chunk.clear();
    }
  }
  // Added once, after all the lines, so that even a count of 0 leaves a file with one item.
  chunk += "<custom_item>\n  description : \"below many signature lines\"\n</custom_item>\n";
  if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size() || std::fclose(f) != 0) {
    die("cannot write " + path);
  }
}

void makeTemplates(const std::string& dir) {
  makeDir(dir);
  for (int i = 0; i < 4; ++i) {
    // The index serves as seed offset and as item number, so the four audits carry the ids 1.1.1
    // to 4.4.4.
    Random r(0x7e3000ull + static_cast<uint64_t>(i));
    std::string text(kOpen);
    appendItem(r, text, i);
    text += kClose;
    writeFile(dir + "/policy-" + std::to_string(i) + ".audit", text);
  }
  // Names the item tag in running prose without having a block, so a plain search for the tag
  // would take it for an audit.
  writeFile(dir + "/notes.txt",
            "Release notes\n\nThe audits in this directory are signed in the release "
            "pipeline.\nEach of them holds its checks in <custom_item> blocks.\n");
  // Holds a complete item block, yet is a script by its suffix and its other lines.
  writeFile(dir + "/plugin.nasl",
            "# A plugin script, refused by the tool.\n"
            "<custom_item>\n  type : FILE_CHECK\n</custom_item>\n"
            "if (description) {\n  script_id(100001);\n  script_name(\"sample\");\n"
            "  exit(0);\n}\n");
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string suffixOf(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/notes" has no suffix, while
  // "v1.2/notes.txt" gives ".txt".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot);
}

void makeTree(const std::string& dir, long top, long perDir, const std::vector<std::string>& tpl) {
  std::vector<std::string> bytes, suffixes;
  // Each template is read once and kept, since its bytes are written many times. The two vectors
  // run in step: the same index gives a template's bytes and its suffix.
  for (const std::string& t : tpl) {
    bytes.push_back(readAll(t));
    suffixes.push_back(suffixOf(t));
  }
  makeDir(dir);
  // Counts over the whole tree and is not reset per directory, so the templates keep their turn
  // across directories. With 6 templates and 10 files each, the second directory begins with
  // template 10 % 6 = 4.
  size_t n = 0;
  char name[32];
  for (long t = 0; t < top; ++t) {
    // Pads to two digits: t05, t12.
    const std::string a = dir + (t < 10 ? "/t0" : "/t") + std::to_string(t);
    makeDir(a);
    for (int i = 0; i < 10; ++i) {
      const std::string b = a + "/a" + std::to_string(i);
      makeDir(b);
      for (int j = 0; j < 10; ++j) {
        const std::string c = b + "/b" + std::to_string(j);
        makeDir(c);
        // The tree ends up with top * 100 * perDir files: 10 and 100 make 100000.
        for (long k = 0; k < perDir; ++k, ++n) {
          // tpl must not be empty; main sees to that by asking for at least one template.
          size_t which = n % tpl.size();
          std::snprintf(name, sizeof name, "/f%04ld", k);
          writeFile(c + name + suffixes[which], bytes[which]);
        }
      }
    }
  }
}

long number(const char* text) {
  char* end = nullptr;
  long n = std::strtol(text, &end, 10);
  // Refuses text without digits, text with anything after them, such as "12x", and negative
  // values. 0 is a valid count.
  if (end == text || *end != '\0' || n < 0) die(std::string("not a count: ") + text);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string mode = args.empty() ? "" : args[0];
  // args leaves out the program's name, so args[2] is argv[3]; number takes the latter as a C
  // string.
  if (mode == "small" && args.size() == 3) {
    makeSmall(args[1], number(argv[3]));
  } else if (mode == "big" && args.size() == 3) {
    makeBig(args[1], number(argv[3]));
  } else if (mode == "lines" && args.size() == 3) {
    makeLines(args[1], number(argv[3]));
  } else if (mode == "templates" && args.size() == 2) {
    makeTemplates(args[1]);
  } else if (mode == "tree" && args.size() >= 5) {
    // The first four entries are the mode, DIR, TOP and PERDIR; the templates are all that follow.
    makeTree(args[1], number(argv[3]), number(argv[4]), {args.begin() + 4, args.end()});
  } else {
    std::fprintf(stderr,
                 "usage: sealwright_bench_corpus small DIR COUNT | big FILE MIB | "
                 "lines FILE COUNT | templates DIR | tree DIR TOP PERDIR TEMPLATE...\n");
    // Wrong usage ends with 2, a failure in the work with 1 through die.
    return 2;
  }
  return 0;
}
