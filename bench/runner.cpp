// Runs the tool and the floor side by side over the corpus, alternating
// which goes first, and reports the median time of each, their ratio and the
// peak resident memory, as a table and as name=value lines. It checks on the
// way that the floor's signed files are the tool's, byte for byte, and that
// both count the same valid signatures. The gate rows set the gate against
// check mode in the same way, and check that both count the files alike.
// The manifest rows set making a release's manifest against reading and
// hashing the same files, and the gate with a signed manifest against the
// gate without one.
// Timing targets are reported, never enforced; a failed check makes the exit
// status 1.
//
//   sealwright_bench --tool BIN --gate BIN --floor BIN --gather BIN --manifest BIN --corpus DIR
//                    [--reps N] [--token-module MODULE]
//
// DIR holds what bench/run.sh made: keys/, small/, big/big.audit,
// lines/lines.audit, tree/; the runner adds work/ for outputs and logs.
// With --token-module, the token row signs through that PKCS#11 module
// with the key "signer" of the token "bench" (PIN sealwright-bench) that
// bench/run.sh set up under SOFTHSM2_CONF, holding keys/private-2048.pem.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child.h"
#include "files.h"
#include "util/peak_rss.h"

namespace {

using bench::Measured;

struct Options {
  std::string tool, gate, floor, gather, corpus, manifest, tokenModule;
  int reps = 9;
};

struct Row {
  std::string key;             // name in the name=value lines
  std::string label;           // what the table calls it
  double tool = 0, floor = 0;  // median milliseconds; floor 0 when there is none
  double toolMB = 0, floorMB = 0;
  double toolCpu = 0, floorCpu = 0;
  double target = 0;    // ratio the tool must stay under; 0 for none
  bool memory = false;  // tool is the peak in MB, floor the limit
  int runs = 0;         // timed runs of each
  double ratio() const { return floor > 0 ? tool / floor : 0; }
};

std::vector<Row> rows;
std::vector<std::string> extras;  // further name=value lines
std::vector<std::string> failures;
bool identical = true;  // every signed file of the floor is the tool's

void fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  failures.push_back(what);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Side {
  std::vector<std::string> argv;
  std::string log;
  std::vector<std::string> outputs;  // emptied before every run
  bool writes = false;               // whether it writes files
  std::string timeLabel;             // when set, the time is what the log gives after it
  std::vector<double> time, cpu;
  double peakMB = 0;
  std::string report;  // where standard output goes; /dev/null when empty
  int status = 0;      // the exit status every run must give
  // Puts in place what every run must find, once the outputs are emptied.
  std::function<void()> prepare;

  // Empties the output directories and writes back what earlier runs left
  // dirty, then lets the disk settle, so that no run pays for another; then
  // runs, timed.
  void run(const char* what) {
    if (writes) {
      for (const std::string& d : outputs) bench::EmptyDir(d);
      if (prepare) prepare();
      ::sync();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The child starts as a copy of this process, so its peak memory is at
    // least this process's: the runner keeps itself small.
    Measured m = bench::Run(argv, log, report.empty() ? "/dev/null" : report);
    if (m.status != status) {
      // By name: in the gate rows the tool is the gate.
      const std::string program = argv[0].substr(argv[0].rfind('/') + 1);
      fail(std::string(what) + " " + program + " exited with " + std::to_string(m.status) +
           ", expected " + std::to_string(status));
    }
    time.push_back(timeLabel.empty() ? m.wallMs : bench::NumberAfter(log, timeLabel));
    cpu.push_back(m.cpuMs);
    peakMB = std::max(peakMB, m.peakMB);
  }
};

void printRuns(const char* who, const std::vector<double>& v) {
  std::fprintf(stderr, "   %-5s", who);
  for (double x : v) std::fprintf(stderr, " %.1f", x);
  std::fprintf(stderr, "\n");
}

// One task: reps alternating runs of tool and floor, after one warm-up run
// of each when asked for.
Row measure(const std::string& key, const std::string& label, double target, int reps, Side tool,
            Side floor, bool warmUp = true) {
  std::fprintf(stderr, "== %s (%d runs each)\n", label.c_str(), reps);
  if (warmUp) {
    tool.run("tool");
    floor.run("floor");
    tool.time.clear(), tool.cpu.clear(), floor.time.clear(), floor.cpu.clear();
  }
  for (int i = 0; i < reps; ++i) {
    if (i % 2 == 0) {
      tool.run("tool"), floor.run("floor");
    } else {
      floor.run("floor"), tool.run("tool");
    }
  }
  printRuns("tool", tool.time);
  printRuns("floor", floor.time);
  Row row{key,
          label,
          median(tool.time),
          median(floor.time),
          tool.peakMB,
          floor.peakMB,
          median(tool.cpu),
          median(floor.cpu),
          target,
          false,
          reps};
  rows.push_back(row);
  return row;
}

void expectSame(const std::string& toolDir, const std::string& floorDir) {
  std::string diff = bench::CompareDirs(toolDir, floorDir);
  if (diff.empty()) return;
  identical = false;
  fail("signed files of tool and floor differ: " + diff);
}

void expectCount(const std::string& what, double tool, double floor, double want) {
  if (tool != want || floor != want) {
    fail(what + ": tool " + std::to_string(tool) + ", floor " + std::to_string(floor) +
         ", expected " + std::to_string(want));
  }
}

std::string fixed(double v, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

void report(const Options& o, double bigMB) {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  std::printf(
      "\nsealwright benchmark: %ld cores; tool and floor alternate, medians of the runs\n\n",
      cores);
  std::printf("%-46s %4s %10s %10s %7s %7s %5s %8s %8s\n", "task", "runs", "tool", "floor", "ratio",
              "target", "holds", "tool MB", "floor MB");
  auto cell = [](double v, int digits) { return v > 0 ? fixed(v, digits) : std::string("-"); };
  for (const Row& r : rows) {
    const char* holds = r.target == 0 ? "-" : r.ratio() <= r.target ? "yes" : "NO";
    const std::string runs = r.runs > 0 ? std::to_string(r.runs) : "-";
    std::printf("%-46s %4s %10s %10s %7s %7s %5s %8s %8s\n", r.label.c_str(), runs.c_str(),
                cell(r.tool, 1).c_str(), cell(r.floor, 1).c_str(), cell(r.ratio(), 3).c_str(),
                cell(r.target, 2).c_str(), holds, cell(r.toolMB, 1).c_str(),
                cell(r.floorMB, 1).c_str());
  }
  std::printf("(times in ms; the memory rows give MB: the tool's peak against the limit)\n\n");

  std::printf("cores=%ld\nbase_runs=%d\nbig_file_mb=%s\n", cores, o.reps, fixed(bigMB, 1).c_str());
  for (const Row& r : rows) {
    const char* k = r.key.c_str();
    if (r.memory) {
      std::printf("%s.tool_mb=%s\n%s.limit_mb=%s\n", k, fixed(r.tool, 1).c_str(), k,
                  fixed(r.floor, 1).c_str());
    } else {
      std::printf("%s.tool_ms=%s\n", k, fixed(r.tool, 3).c_str());
      if (r.toolCpu > 0) std::printf("%s.tool_cpu_ms=%s\n", k, fixed(r.toolCpu, 3).c_str());
      if (r.toolMB > 0) std::printf("%s.tool_peak_mb=%s\n", k, fixed(r.toolMB, 1).c_str());
      if (r.floor > 0) std::printf("%s.floor_ms=%s\n", k, fixed(r.floor, 3).c_str());
      if (r.floorCpu > 0) std::printf("%s.floor_cpu_ms=%s\n", k, fixed(r.floorCpu, 3).c_str());
      if (r.floorMB > 0) std::printf("%s.floor_peak_mb=%s\n", k, fixed(r.floorMB, 1).c_str());
      if (r.floor > 0) std::printf("%s.ratio=%s\n", k, fixed(r.ratio(), 3).c_str());
      if (r.runs > 0) std::printf("%s.runs=%d\n", k, r.runs);
    }
    if (r.target > 0) {
      std::printf("%s.target=%s\n%s.holds=%s\n", k, fixed(r.target, 2).c_str(), k,
                  r.ratio() <= r.target ? "yes" : "no");
    }
  }
  for (const std::string& line : extras) std::printf("%s\n", line.c_str());
  // A child starts as a copy of this process, so no peak reported above can
  // be less than this one.
  struct rusage self {};
  ::getrusage(RUSAGE_SELF, &self);
  const double selfMB = static_cast<double>(util::PeakRssKiB(self)) / 1024.0;
  std::printf("runner_peak_mb=%s\n", fixed(selfMB, 1).c_str());
  std::printf("identical=%s\n", identical ? "yes" : "no");
  std::printf("checks_failed=%zu\n", failures.size());
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i], value = argv[i + 1];
    if (name == "--tool") {
      o->tool = value;
    } else if (name == "--gate") {
      o->gate = value;
    } else if (name == "--floor") {
      o->floor = value;
    } else if (name == "--gather") {
      o->gather = value;
    } else if (name == "--manifest") {
      o->manifest = value;
    } else if (name == "--corpus") {
      o->corpus = value;
    } else if (name == "--token-module") {
      o->tokenModule = value;
    } else if (name == "--reps") {
      o->reps = std::max(1, std::atoi(value.c_str()));
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !o->tool.empty() && !o->gate.empty() && !o->floor.empty() &&
         !o->gather.empty() && !o->corpus.empty() && !o->manifest.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(
        stderr,
        "usage: sealwright_bench --tool BIN --gate BIN --floor BIN --gather BIN --manifest BIN "
        "--corpus DIR [--reps N] [--token-module MODULE]\n");
    return 2;
  }
  const std::string c = o.corpus, work = c + "/work", logs = work + "/logs";
  ::mkdir(work.c_str(), 0755);
  ::mkdir(logs.c_str(), 0755);
  const std::string priv2048 = c + "/keys/private-2048.pem", pub2048 = c + "/keys/public-2048.pem";
  const std::string priv4096 = c + "/keys/private-4096.pem", pub4096 = c + "/keys/public-4096.pem";
  const std::string small = c + "/small", big = c + "/big/big.audit", tree = c + "/tree";
  const auto smallCount = static_cast<double>(bench::ListNames(small).size());
  struct stat st {};
  ::stat(big.c_str(), &st);
  const double bigMB = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
  const std::string n = fixed(smallCount, 0);
  // A run of bin with args, logging into logs/<log>; out, when given, is the
  // output directory that is emptied before every run.
  auto sideOf = [&](const std::string& bin, std::vector<std::string> args, const std::string& log,
                    const std::string& out) {
    args.insert(args.begin(), bin);
    std::vector<std::string> outputs;
    if (!out.empty()) outputs.push_back(out);
    const bool writes = !out.empty();
    return Side{
        std::move(args), logs + "/" + log, std::move(outputs), writes, "", {}, {}, 0, "", 0, {}};
  };
  auto tool = [&](const std::string& task, std::vector<std::string> args,
                  const std::string& out = "") {
    return sideOf(o.tool, std::move(args), task + "-tool.log", out);
  };
  auto floor = [&](const std::string& task, std::vector<std::string> args,
                   const std::string& out = "") {
    return sideOf(o.floor, std::move(args), task + "-floor.log", out);
  };
  auto logged = [&](const std::string& task, const char* side, std::string_view label) {
    return bench::NumberAfter(logs + "/" + task + "-" + side + ".log", label);
  };

  // The gate against check mode over dir: the gate is the tool of the row,
  // check mode its floor, and the gate must stay within 1.05 times its time.
  // The gate writes its report to standard output; that goes into the log
  // file, as check mode's lines do, so that both pay for writing a file.
  // status is what the gate must exit with. Then its summary must count
  // what check mode counts, and its peak memory is held to check mode's.
  auto gateAgainstCheck = [&](const std::string& task, const std::string& what,
                              const std::string& dir, int status) {
    Side g = sideOf(o.gate, {"-k", pub2048, dir}, task + "-tool.err", "");
    g.report = logs + "/" + task + "-tool.log";
    g.status = status;
    Side check = sideOf(o.tool, {"-C", "-k", pub2048, dir}, task + "-floor.log", "");
    // A target this close to 1 needs the most runs for a steady median.
    const Row row = measure(task, "gate over " + what + " (floor: -C)", 1.05, 2 * o.reps - 1,
                            std::move(g), std::move(check));
    const double files = logged(task, "floor", "Files evaluated:");
    const double valid = logged(task, "floor", "Valid signature:");
    const double invalid = logged(task, "floor", "Invalid signature:");
    const double none = logged(task, "floor", "No signature:");
    const std::string report = logs + "/" + task + "-tool.log";
    auto agree = [&](const std::string& count, double byGate, double byCheck) {
      if (byGate != byCheck) {
        fail(task + " " + count + ": gate " + fixed(byGate, 0) + ", check mode " +
             fixed(byCheck, 0));
      }
    };
    agree("files", bench::NumberBefore(report, "files:"), files);
    agree("ok against valid", bench::NumberBefore(report, "ok"), valid);
    agree("invalid", bench::NumberBefore(report, "invalid"), invalid);
    agree("unsigned against no signature", bench::NumberBefore(report, "unsigned"), none);
    // Check mode counts no refused or unreadable files; they are what its
    // other counts leave.
    agree("refused and unreadable against the rest",
          bench::NumberBefore(report, "refused") + bench::NumberBefore(report, "unreadable"),
          files - valid - invalid - none);
    for (const char* word : {"missing", "extra", "weak", "special"}) {
      agree(word, bench::NumberBefore(report, word), 0);
    }
    // Peak resident memory moves by up to about 0.1 MB between runs of the
    // same program over the same files, and the gate holds its report in a
    // 64 KiB buffer where check mode writes each line at once; 0.25 MB
    // covers both, while a report or a per-file record held to the end
    // would still exceed it over the tree.
    constexpr double kSlackMB = 0.25;
    rows.push_back({task + "_peak_memory", "gate peak memory, " + what + " (MB)", row.toolMB,
                    row.floorMB + kSlackMB, 0, 0, 0, 0, 1.0, true});
  };

  // Making the manifest of dir against reading and hashing its files, then
  // the gate with that manifest against the gate without one; both gates
  // must exit with status, and the manifest's costs no more memory than
  // its own size beside the gate's.
  auto manifestRows = [&](const std::string& task, const std::string& what, const std::string& dir,
                          int status) {
    const std::string made = work + "/" + task + ".manifest";
    Side maker =
        sideOf(o.manifest, {"-k", priv2048, "--name", "bench", "--sequence", "1", "-o", made, dir},
               "manifest_" + task + "-tool.log", "");
    Side hasher = sideOf(o.floor, {"hash", dir}, "manifest_" + task + "-floor.log", "");
    measure("manifest_" + task, "make the manifest of " + what + " (floor: read and SHA-256)", 1.10,
            2 * o.reps - 1, std::move(maker), std::move(hasher));
    const double listed = bench::NumberAfter(logs + "/manifest_" + task + "-floor.log", "files=");
    Side with = sideOf(o.gate, {"--manifest", made, "-k", pub2048, "--min-sequence", "1", dir},
                       "gate_manifest_" + task + "-tool.err", "");
    const std::string withReport = logs + "/gate_manifest_" + task + "-tool.log";
    with.report = withReport;
    with.status = status;
    Side without = sideOf(o.gate, {"-k", pub2048, dir}, "gate_manifest_" + task + "-floor.err", "");
    without.report = logs + "/gate_manifest_" + task + "-floor.log";
    without.status = status;
    const Row row = measure("gate_manifest_" + task,
                            "gate with a signed manifest, " + what + " (floor: without)", 1.10,
                            2 * o.reps - 1, std::move(with), std::move(without));
    const double judged = bench::NumberBefore(withReport, "files:");
    if (judged != listed || bench::NumberBefore(withReport, "changed") != 0 ||
        bench::NumberBefore(withReport, "missing") != 0 ||
        bench::NumberBefore(withReport, "extra") != 0) {
      fail("gate_manifest_" + task + ": the gate with the manifest judged " + fixed(judged, 0) +
           " files, the manifest lists " + fixed(listed, 0) +
           ", or found some changed, missing "
           "or extra");
    }
    struct stat st {};
    ::stat(made.c_str(), &st);
    const double manifestMB = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    constexpr double kSlackMB = 0.25;  // as for the gate against check mode
    rows.push_back({"gate_manifest_" + task + "_peak_memory",
                    "gate with a signed manifest, peak memory, " + what + " (MB)", row.toolMB,
                    row.floorMB + manifestMB + kSlackMB, 0, 0, 0, 0, 1.0, true});
  };

  // Signing the small batch into fresh output directories, once per key
  // size; the 2048-bit output is checked next. The 4096-bit runs are long
  // and the inputs are cached by now, so they get fewer runs and no warm-up.
  // The 2048-bit batch has the tightest target, so it gets the most runs.
  auto signSmall = [&](int bits, const std::string& priv) {
    const std::string b = std::to_string(bits), task = "sign_small_" + b;
    const std::string toolOut = work + "/" + task + "-tool";
    const std::string floorOut = work + "/" + task + "-floor";
    measure(task, "sign " + n + " small files, " + b + "-bit key", bits == 2048 ? 1.10 : 0,
            bits == 2048 ? 2 * o.reps - 1 : std::max(1, o.reps / 3),
            tool(task, {"-k", priv, "-o", toolOut, small}, toolOut),
            floor(task, {"sign", priv, floorOut, small}, floorOut), bits == 2048);
    expectSame(toolOut, floorOut);
    expectCount(task + " files written", logged(task, "tool", "Files written:"),
                logged(task, "floor", "signed="), smallCount);
  };
  signSmall(2048, priv2048);
  signSmall(4096, priv4096);

  // The small batch through a token: the token's 4,000 signatures are the
  // cost, so the tool may add little more than the floor's same C_Sign
  // calls in one session. The files must be the PEM key's, byte for byte.
  if (!o.tokenModule.empty()) {
    const std::string task = "sign_small_token", toolOut = work + "/" + task + "-tool";
    const std::string floorOut = work + "/" + task + "-floor";
    const std::string pin = "sealwright-bench";
    const std::string uri = "pkcs11:token=bench;object=signer?module-path=" + o.tokenModule;
    measure(task, "sign " + n + " small files through SoftHSM2", 1.10, 2 * o.reps - 1,
            tool(task, {"-k", uri, "-p", pin, "-o", toolOut, small}, toolOut),
            floor(task, {"sign-token", o.tokenModule, "bench", "signer", pin, floorOut, small},
                  floorOut));
    expectSame(toolOut, floorOut);
    expectSame(toolOut, work + "/sign_small_2048-tool");
    expectCount(task + " files written", logged(task, "tool", "Files written:"),
                logged(task, "floor", "signed="), smallCount);
  }

  // Signing the batch again over the outputs of the warm-up run: the tool
  // replaces each file through a new one and a rename, the floor truncates
  // and rewrites it.
  {
    const std::string task = "resign_small", toolOut = work + "/" + task + "-tool";
    const std::string floorOut = work + "/" + task + "-floor";
    bench::EmptyDir(toolOut);
    bench::EmptyDir(floorOut);
    Side t = tool(task, {"-k", priv2048, "-o", toolOut, small});
    Side f = floor(task, {"sign", priv2048, floorOut, small});
    t.writes = f.writes = true;  // nothing emptied, but settled
    measure(task, "sign " + n + " small files over their outputs", 0, std::max(1, o.reps / 3), t,
            f);
    expectSame(toolOut, floorOut);
    bench::EmptyDir(toolOut);
    bench::EmptyDir(floorOut);
  }
  // Signing the batch over old outputs that each have a second name, which
  // the tool must write in place: it keeps a synced copy of each old file
  // beside it until the new content is whole and synced. The floor writes
  // over each file with one plain open, write and close, as it always
  // does, so the ratio is what that safety costs.
  {
    const std::string task = "sign_small_hard_linked", toolOut = work + "/" + task + "-tool";
    const std::string floorOut = work + "/" + task + "-floor";
    // Each output holds its input, unsigned, and has a second name in
    // <out>-names.
    auto linkedOutputs = [&](const std::string& out) {
      return [&, out] {
        const std::string names = out + "-names";
        bench::EmptyDir(names);
        for (const std::string& name : bench::ListNames(small)) {
          bench::CopyFile(bench::Join(small, name), bench::Join(out, name));
          ::link(bench::Join(out, name).c_str(), bench::Join(names, name).c_str());
        }
      };
    };
    Side t = tool(task, {"-k", priv2048, "-o", toolOut, small}, toolOut);
    Side f = floor(task, {"sign", priv2048, floorOut, small}, floorOut);
    t.prepare = linkedOutputs(toolOut);
    f.prepare = linkedOutputs(floorOut);
    measure(task, "sign " + n + " small hard-linked files in place", 0, std::max(1, o.reps / 3), t,
            f);
    expectSame(toolOut, floorOut);
    expectSame(toolOut + "-names", toolOut);
    for (const std::string& out : {toolOut, floorOut}) {
      bench::EmptyDir(out + "-names");
      bench::EmptyDir(out);
    }
  }
  const std::string signedSmall = work + "/sign_small_2048-tool";
  measure("check_small", "check " + n + " signed small files", 1.50, o.reps,
          tool("check_small", {"-C", "-k", pub2048, signedSmall}),
          floor("check_small", {"check", pub2048, signedSmall}));
  expectCount("check_small valid", logged("check_small", "tool", "Valid signature:"),
              logged("check_small", "floor", "valid="), smallCount);
  gateAgainstCheck("gate_small", n + " signed small files", signedSmall, 0);
  manifestRows("small", n + " signed small files", signedSmall, 0);

  // Loading a key that follows 80,000 unclosed BEGIN lines, then checking
  // one signed file, against the floor checking it with the plain key.
  const std::string oneSigned = signedSmall + "/audit-0000.audit";
  measure("pem_scan", "check 1 file, key after 80000 BEGIN lines", 2.50, o.reps,
          tool("pem_scan", {"-C", "-k", c + "/keys/public-2048-after-begins.pem", oneSigned}),
          floor("pem_scan", {"check", pub2048, oneSigned}));
  expectCount("pem_scan valid", logged("pem_scan", "tool", "Valid signature:"),
              logged("pem_scan", "floor", "valid="), 1);

  // The big file.
  const std::string bigTool = work + "/sign_big-tool", bigFloor = work + "/sign_big-floor";
  const std::string mb = fixed(bigMB, 0);
  Row signBig = measure("sign_big", "sign the " + mb + " MB file", 1.25, o.reps,
                        tool("sign_big", {"-k", priv2048, "-o", bigTool, big}, bigTool),
                        floor("sign_big", {"sign", priv2048, bigFloor, big}, bigFloor));
  expectSame(bigTool, bigFloor);
  bench::EmptyDir(bigFloor);
  const std::string signedBig = bigTool + "/big.audit";
  Row checkBig = measure("check_big", "check the " + mb + " MB file", 1.25, o.reps,
                         tool("check_big", {"-C", "-k", pub2048, signedBig}),
                         floor("check_big", {"check", pub2048, signedBig}));
  expectCount("check_big valid", logged("check_big", "tool", "Valid signature:"),
              logged("check_big", "floor", "valid="), 1);
  const double limit = 1.10 * bigMB + 32;
  rows.push_back({"peak_memory_big", "peak memory, " + mb + " MB file (MB)",
                  std::max(signBig.toolMB, checkBig.toolMB), limit, 0, 0, 0, 0, 1.0, true});
  bench::EmptyDir(bigTool);

  // A file of nothing but the shortest signature lines: what the tool holds
  // per parsed line, against the file's size.
  {
    const std::string lines = c + "/lines/lines.audit";
    struct stat linesSt {};
    ::stat(lines.c_str(), &linesSt);
    const double linesMB = static_cast<double>(linesSt.st_size) / (1024.0 * 1024.0);
    const std::string log = logs + "/check_lines-tool.log";
    std::fprintf(stderr, "== checking the signature lines (3 runs)\n");
    double peak = 0;
    for (int i = 0; i < 3; ++i) {
      const Measured m = bench::Run({o.tool, "-C", "-k", pub2048, lines}, log);
      if (m.status != 0) fail("check_lines exited with " + std::to_string(m.status));
      peak = std::max(peak, m.peakMB);
    }
    expectCount("check_lines invalid", bench::NumberAfter(log, "Invalid signature:"), 1, 1);
    rows.push_back({"peak_memory_lines",
                    "peak memory, " + fixed(linesMB, 0) + " MB of signature lines (MB)", peak,
                    3 * linesMB + 32, 0, 0, 0, 0, 1.0, true});
  }

  // The tree of tiny files. The floor recognises nothing, so the signed
  // files, all of them audits, are the valid ones for both. Per file the
  // floor lists, opens, asks the open file's status, reads and verifies;
  // the tool adds its recognition, a log line and the status of each
  // entry that gathering takes before anything is read. Its runs swing by a
  // fifth on a shared machine, so it gets as many runs as the other rows
  // held to a target.
  measure("check_tree", "check-mode over the tree", 1.15, 2 * o.reps - 1,
          tool("check_tree", {"-C", "-k", pub2048, tree}),
          floor("check_tree", {"check", pub2048, tree}));
  rows.back().label = "check-mode over the " +
                      fixed(logged("check_tree", "tool", "Files evaluated:"), 0) + "-file tree";
  const double treeValid = logged("check_tree", "floor", "valid=");
  if (treeValid <= 0) fail("check_tree: the floor found no valid signatures");
  expectCount("check_tree valid", logged("check_tree", "tool", "Valid signature:"), treeValid,
              treeValid);
  // The tree holds unsigned audits and files that are no audits, which fail
  // the gate.
  const double treeFiles = logged("check_tree", "tool", "Files evaluated:");
  gateAgainstCheck("gate_tree", "the " + fixed(treeFiles, 0) + "-file tree", tree,
                   treeValid == treeFiles ? 0 : 1);
  manifestRows("tree", "the " + fixed(treeFiles, 0) + "-file tree", tree,
               treeValid == treeFiles ? 0 : 1);

  // Gathering alone, timed inside a fresh process each run, against a plain
  // walk that asks every entry's status, at a tenth of the tree and at all
  // of it. The tenth has the same shape, so linear growth gives 10. The four
  // kinds of run take turns, so that no size gets the caches warmer than the
  // other.
  std::fprintf(stderr, "== gathering (%d runs each)\n", o.reps);
  const std::string tenthRoot = tree + "/t00";
  Side sides[4] = {sideOf(o.gather, {"tool", tenthRoot}, "gather_tenth-tool.log", ""),
                   sideOf(o.gather, {"walk", tenthRoot}, "gather_tenth-floor.log", ""),
                   sideOf(o.gather, {"tool", tree}, "gather_tree-tool.log", ""),
                   sideOf(o.gather, {"walk", tree}, "gather_tree-floor.log", "")};
  for (Side& s : sides) s.timeLabel = "ms=";
  for (Side& s : sides) s.run("gathering");
  for (Side& s : sides) s.time.clear(), s.cpu.clear();
  for (int i = 0; i < o.reps; ++i) {
    for (int k = 0; k < 4; ++k) sides[i % 2 == 0 ? k : 3 - k].run("gathering");
  }
  for (Side& s : sides) printRuns(s.argv[1] == "tool" ? "tool" : "walk", s.time);
  const char* const keys[2] = {"gather_tenth", "gather_tree"};
  for (size_t size = 0; size < 2; ++size) {
    const Side& t = sides[2 * size];
    const Side& f = sides[2 * size + 1];
    const std::string task = keys[size];
    const double files = logged(task, "tool", "files=");
    if (files != logged(task, "floor", "files=")) fail(task + ": tool and walk count differently");
    rows.push_back({task, "gathering " + fixed(files, 0) + " files (floor: plain walk)",
                    median(t.time), median(f.time), t.peakMB, f.peakMB, median(t.cpu),
                    median(f.cpu), 0, false, o.reps});
  }
  // The growth row sets the tool's time for the tree against its time for
  // the tenth.
  const Row& tenth = rows[rows.size() - 2];
  const Row& whole = rows[rows.size() - 1];
  const Row growth{"gather_growth",
                   "gathering growth (tool: tree; floor: tenth)",
                   whole.tool,
                   tenth.tool,
                   0,
                   0,
                   0,
                   0,
                   11.0};
  extras.push_back("gather_growth.walk_ratio=" + fixed(whole.floor / tenth.floor, 3));
  rows.push_back(growth);

  // Start-up plus one small file.
  const std::string oneTool = work + "/one-tool", oneFloor = work + "/one-floor";
  const std::string first = small + "/audit-0000.audit";
  measure("startup_one", "start-up plus one small file", 1.20, 2 * o.reps + 1,
          tool("startup_one", {"-k", priv2048, "-o", oneTool, first}, oneTool),
          floor("startup_one", {"sign", priv2048, oneFloor, first}, oneFloor));
  expectSame(oneTool, oneFloor);

  report(o, bigMB);
  return failures.empty() ? 0 : 1;
}
