#include "support/tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "support/files.h"
#include "support/stamps.h"
#include "util/peak_rss.h"

#if defined(__linux__)
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#endif

#if defined(__linux__) && defined(PTRACE_GET_SYSCALL_INFO) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define SEALWRIGHT_CAN_TRACE 1
#else
#define SEALWRIGHT_CAN_TRACE 0
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SEALWRIGHT_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(SEALWRIGHT_UNDER_ASAN)
#define SEALWRIGHT_UNDER_ASAN 1
#endif
#ifndef SEALWRIGHT_UNDER_ASAN
#define SEALWRIGHT_UNDER_ASAN 0
#endif

extern char** environ;

namespace testing_support {
namespace {

#if SEALWRIGHT_CAN_TRACE
#ifndef SYS_rename
#define SYS_rename SYS_renameat
#endif
#ifndef SYS_open
#define SYS_open SYS_openat
#endif

// The calls that stopAtData adds to the stops.
const std::vector<int>& dataCalls() {
  static const std::vector<int> calls = {
      SYS_write,     SYS_writev,          SYS_pwrite64, SYS_pwritev,   SYS_pwritev2,  SYS_sendfile,
      SYS_ftruncate, SYS_copy_file_range, SYS_fsync,    SYS_fdatasync, SYS_fallocate, SYS_unlinkat,
  };
  return calls;
}

// A seccomp filter that stops the traced tool at renames, links and opens
// for writing, and with data at the calls of dataCalls(), and lets every
// other call through.
std::vector<sock_filter> writesFilter(bool data) {
  auto low = [](int arg) {
    return static_cast<__u32>(offsetof(seccomp_data, args) + arg * sizeof(__u64));
  };
  std::vector<int> traced = {SYS_renameat2, SYS_renameat, SYS_rename, SYS_linkat};
  if (data) traced.insert(traced.end(), dataCalls().begin(), dataCalls().end());
  const __u32 nr = offsetof(seccomp_data, nr);
  // The last two instructions allow and trace; a jump is counted from the
  // instruction after it.
  const size_t count = 1 + traced.size() + 6 + 2;
  const size_t allow = count - 2, trace = count - 1;
  std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr)};
  auto to = [&](size_t target) { return static_cast<__u8>(target - filter.size() - 1); };
  for (int call : traced) {
    filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), to(trace), 0));
  }
  const size_t openCheck = filter.size() + 3;
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, to(openCheck)));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(2)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_ACCMODE, to(trace), to(allow)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, to(allow)));
  filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, low(1)));
  filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_ACCMODE, to(trace), to(allow)));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
  return filter;
}
#endif

// Everything below runs in the forked child before exec: no allocation
// beyond what was prepared, failures end the child with kNotStarted.
[[noreturn]] void startChild(const Launch& launch, const std::vector<char*>& argv,
                             const std::vector<char*>& envp, int outFd, int errFd, uid_t uid,
                             gid_t gid, bool traced, const void* filter) {
  int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(outFd, 1) < 0) ::_exit(kNotStarted);
  if (launch.outputReaderGone) {
    int fds[2];
    if (::pipe(fds) != 0 || ::dup2(fds[1], 1) < 0) ::_exit(kNotStarted);
    ::close(fds[0]);
    ::close(fds[1]);
  }
  switch (launch.err) {
    case ErrorStream::Captured:
      if (::dup2(errFd, 2) < 0) ::_exit(kNotStarted);
      break;
    case ErrorStream::Closed:
      ::close(2);
      break;
    case ErrorStream::AllClosed:
      ::close(0), ::close(1), ::close(2);
      break;
    case ErrorStream::ReaderGone: {
      int fds[2];
      if (::pipe(fds) != 0 || ::dup2(fds[1], 2) < 0) ::_exit(kNotStarted);
      ::close(fds[0]);
      ::close(fds[1]);
      break;
    }
    case ErrorStream::Full: {
      int full = ::open("/dev/full", O_WRONLY);
      if (full < 0 || ::dup2(full, 2) < 0) ::_exit(kNotStarted);
      ::close(full);
      break;
    }
  }
  // The tool starts with the standard descriptors alone, whatever this
  // process inherited, so that any other one open at its exit is its own.
  struct rlimit files;
  const int most = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                       ? static_cast<int>(files.rlim_cur)
                       : 65536;
  for (int fd = 3; fd < most; ++fd) ::close(fd);
  // The tool must stand a broken pipe by itself.
  ::signal(SIGPIPE, SIG_DFL);
  if (launch.fileSizeLimit != 0) {
    ::signal(SIGXFSZ, launch.sizeSignalIgnored ? SIG_IGN : SIG_DFL);
    struct rlimit limit = {launch.fileSizeLimit, launch.fileSizeLimit};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNotStarted);
  }
  if (launch.addressSpaceLimit != 0) {
    struct rlimit limit = {launch.addressSpaceLimit, launch.addressSpaceLimit};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kNotStarted);
  }
  if (launch.coreDumpsUnlimited) {
    // A test that the tool lowers this limit needs one to lower; where the
    // hard limit is lower, the test sees that limit instead.
    struct rlimit core = {RLIM_INFINITY, RLIM_INFINITY};
    (void)::setrlimit(RLIMIT_CORE, &core);
  }
#if SEALWRIGHT_CAN_TRACE
  // The tool makes itself not dumpable, so reading its memory takes a
  // tracer with CAP_SYS_PTRACE; the kernel takes the tracer's credentials
  // from this call, so it comes before becoming nobody.
  if (traced) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kNotStarted);
    ::raise(SIGSTOP);
  }
#endif
  if (launch.asNobody &&
      (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)) {
    ::_exit(kNotStarted);
  }
  if (::chdir(launch.dir.c_str()) != 0) ::_exit(kNotStarted);
#if SEALWRIGHT_CAN_TRACE
  if (filter != nullptr && (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, filter) != 0)) {
    ::_exit(kNotStarted);
  }
#else
  (void)traced, (void)filter;
#endif
  ::execve(BinaryOf(launch.program), argv.data(), envp.data());
  ::_exit(kNotStarted);
}

#if SEALWRIGHT_CAN_TRACE

std::string peekString(pid_t pid, uint64_t address) {
  std::string text;
  while (text.size() < 4096) {
    errno = 0;
    long word =
        ::ptrace(PTRACE_PEEKDATA, pid, reinterpret_cast<void*>(address + text.size()), nullptr);
    if (errno != 0) break;
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (size_t i = 0; i < sizeof word; ++i) {
      if (bytes[i] == '\0') return text;
      text += bytes[i];
    }
  }
  return text;
}

std::vector<std::string> listDescriptors(pid_t pid) {
  std::vector<std::string> open;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string& name : ListDir(dir)) {
    char target[4096];
    ssize_t n = ::readlink(Under(dir, name).c_str(), target, sizeof target - 1);
    open.push_back(name + " " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
  }
  return open;
}

// Which argument of a call names a path, for the calls that look at files.
// The argument before it, in the calls whose names end in "at", gives the
// directory the path is looked up from.
int pathArgument(uint64_t nr, Call::Kind* kind, bool* fromDirectory) {
  *kind = Call::Stat;
  *fromDirectory = true;
  switch (nr) {
#ifdef SYS_open
    case SYS_open:
      *kind = Call::OpenForReading;
      *fromDirectory = false;
      return 0;
#endif
    case SYS_openat:
#ifdef SYS_openat2
    case SYS_openat2:
#endif
      *kind = Call::OpenForReading;
      return 1;
#ifdef SYS_stat
    case SYS_stat:
      *fromDirectory = false;
      return 0;
#endif
#ifdef SYS_newfstatat
    case SYS_newfstatat:
#endif
#ifdef SYS_statx
    case SYS_statx:
#endif
      return 1;
#ifdef SYS_rename
    case SYS_rename:
      *kind = Call::RenameTo;
      *fromDirectory = false;
      return 1;
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
#ifdef SYS_renameat2
    case SYS_renameat2:
#endif
      *kind = Call::RenameTo;
      return 3;
    case SYS_linkat:
      *kind = Call::LinkTo;
      return 3;
    case SYS_unlinkat:
      *kind = Call::Unlink;
      return 1;
    default:
      return -1;
  }
}

std::string readLink(const std::string& link) {
  char target[4096];
  ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

// name as looked up from the directory open on dir in the tool pid: joined
// to where that directory is now, from the tool's working directory, so
// that it reads as a name the tool would have passed without a descriptor.
std::string fromDirectory(pid_t pid, long long dir, const std::string& name) {
  if (dir == AT_FDCWD || name.empty() || name[0] == '/') return name;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string cwd = readLink(proc + "/cwd");
  std::string where = readLink(proc + "/fd/" + std::to_string(dir));
  if (where == cwd) {
    where.clear();
  } else if (!cwd.empty() && where.compare(0, cwd.size() + 1, cwd + "/") == 0) {
    where.erase(0, cwd.size() + 1);
  }
  if (name == ".") return where.empty() ? name : where;
  return where.empty() ? name : where + "/" + name;
}

long peakRssKb(pid_t pid) {
  const std::string status = ReadFileText("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Makes the call the tool is stopped at fail with errnum, without making
// it: a call number of -1 is skipped, and the return register is what the
// call gives.
bool failCall(pid_t pid, int errnum) {
#if defined(__x86_64__)
  struct user_regs_struct regs;
  if (::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) != 0) return false;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  regs.rax = static_cast<unsigned long long>(-static_cast<long long>(errnum));
  return ::ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
#else
  (void)pid, (void)errnum;
  return false;
#endif
}

// What the tracer keeps between the stops of one tool.
class Tracer {
 public:
  Tracer(pid_t pid, const Launch& launch) : pid_(pid), launch_(launch) {}

  // At the entry of call nr with args: what onCall made of it, when it saw
  // it.
  std::optional<Call> enter(uint64_t nr, const uint64_t* args) {
    if (nr == SYS_read || nr == SYS_close) {
      auto at = readers_.find(static_cast<long long>(args[0]));
      if (at == readers_.end()) return std::nullopt;
      std::optional<Call> call;
      if (nr == SYS_read) call = see({Call::FirstRead, at->second});
      readers_.erase(at);
      return call;
    }
    const bool data = std::find(dataCalls().begin(), dataCalls().end(), static_cast<int>(nr)) !=
                      dataCalls().end();
    if (data && !launch_.stopAtData) return std::nullopt;
    if (data && nr != SYS_unlinkat) {
      Call::Kind kind = nr == SYS_ftruncate                      ? Call::Truncate
                        : nr == SYS_fsync || nr == SYS_fdatasync ? Call::Sync
                        : nr == SYS_fallocate                    ? Call::Allocate
                                                                 : Call::Write;
      // copy_file_range writes to its third argument.
      const long long fd = static_cast<long long>(nr == SYS_copy_file_range ? args[2] : args[0]);
      return see({kind, descriptorPath(fd)});
    }
    Call::Kind kind;
    bool relative = false;
    int arg = pathArgument(nr, &kind, &relative);
    if (arg < 0) return std::nullopt;
    std::string path = peekString(pid_, args[arg]);
    if (relative) path = fromDirectory(pid_, static_cast<int>(args[arg - 1]), path);
    if (kind == Call::OpenForReading) {
      uint64_t flags = args[arg + 1];
#ifdef SYS_openat2
      // openat2 takes its flags in a structure, whose first member they are.
      if (nr == SYS_openat2) {
        errno = 0;
        long word = ::ptrace(PTRACE_PEEKDATA, pid_, reinterpret_cast<void*>(args[2]), nullptr);
        flags = errno == 0 ? static_cast<uint64_t>(word) : 0;
      }
#endif
      if ((flags & O_PATH) != 0) {
        // A descriptor that neither reads nor writes: a look at the name.
        kind = Call::Stat;
      } else if ((flags & O_TMPFILE) == O_TMPFILE) {
        kind = Call::CreateUnnamed;
      } else if ((flags & O_ACCMODE) != O_RDONLY) {
        kind = Call::OpenForWriting;
      } else {
        opening_ = path;
      }
    }
    return see({kind, path});
  }

  // At the exit of the call last entered, which gave rval.
  void leave(long long rval, bool failed) {
    if (!opening_.empty() && !failed) readers_[rval] = opening_;
    opening_.clear();
  }

 private:
  pid_t pid_;
  const Launch& launch_;
  Call see(Call call) {
    call.pid = pid_;
    launch_.onCall(call);
    return call;
  }
  // Where the tool's descriptor fd leads, from its working directory.
  std::string descriptorPath(long long fd) const {
    const std::string proc = "/proc/" + std::to_string(pid_);
    const std::string cwd = readLink(proc + "/cwd");
    std::string where = readLink(proc + "/fd/" + std::to_string(fd));
    if (!cwd.empty() && where.compare(0, cwd.size() + 1, cwd + "/") == 0) {
      where.erase(0, cwd.size() + 1);
    }
    return where;
  }

  std::map<long long, std::string> readers_;  // descriptor -> path, not yet read
  std::string opening_;                       // path of the open now in progress
};

// Follows the tool from its stop before exec to its end, calling onCall at
// the calls that look at files and listing descriptors at its exit.
int traceChild(pid_t pid, const Launch& launch, Result* result, struct rusage* usage) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return status;
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_TRACEEXIT |
                       PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(options)) != 0) {
    ADD_FAILURE() << "ptrace options: " << std::strerror(errno);
  }
  const auto resume = launch.onCall && !launch.writesOnly ? PTRACE_SYSCALL : PTRACE_CONT;
  Tracer tracer(pid, launch);
  bool execDone = false;
  long signal = 0;
  for (;;) {
    if (::ptrace(resume, pid, nullptr, reinterpret_cast<void*>(signal)) != 0) break;
    signal = 0;
    if (::wait4(pid, &status, __WALL, usage) != pid) break;
    if (!WIFSTOPPED(status)) return status;
    const int stop = WSTOPSIG(status), event = status >> 16;
    if (stop == (SIGTRAP | 0x80) || (stop == SIGTRAP && event == PTRACE_EVENT_SECCOMP)) {
      struct __ptrace_syscall_info info;
      if (!execDone || ::ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info),
                                &info) <= 0) {
        continue;
      }
      std::optional<Call> call;
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        call = tracer.enter(info.entry.nr, info.entry.args);
      } else if (info.op == PTRACE_SYSCALL_INFO_SECCOMP) {
        call = tracer.enter(info.seccomp.nr, info.seccomp.args);
      }
      if (call && call->raise != 0) ::kill(pid, call->raise);
      if (call && call->kill) {
        ::kill(pid, SIGKILL);
      } else if (call && call->failWith != 0 && !failCall(pid, call->failWith)) {
        ADD_FAILURE() << "cannot make the call fail here";
      }
      if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
        tracer.leave(info.exit.rval, info.exit.is_error != 0);
      }
    } else if (stop == SIGTRAP && event == PTRACE_EVENT_EXEC) {
      execDone = true;
    } else if (stop == SIGTRAP && event == PTRACE_EVENT_EXIT) {
      result->openAtExit = listDescriptors(pid);
      result->maxRssKb = peakRssKb(pid);
      result->commandLineAtExit = ReadFileText("/proc/" + std::to_string(pid) + "/cmdline");
    } else if (stop != SIGTRAP) {
      signal = stop;  // the tool's own signal, passed on
    }
  }
  // A tool killed at a stop may still stop once more, at its exit.
  while (::wait4(pid, &status, __WALL, usage) == pid && WIFSTOPPED(status)) {
    ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  }
  return status;
}

#endif  // SEALWRIGHT_CAN_TRACE

}  // namespace

// The tool is not dumpable: a tracer needs CAP_SYS_PTRACE to read its
// memory and its descriptors, which here means running as root.
bool TracingAvailable() { return SEALWRIGHT_CAN_TRACE != 0 && ::geteuid() == 0; }

bool InjectionAvailable() {
#if defined(__x86_64__)
  return TracingAvailable();
#else
  return false;
#endif
}

std::string AddressSpaceLimitUnavailable() {
#if defined(__APPLE__)
  return "macOS accepts an address-space limit but does not enforce it";
#else
  if (SEALWRIGHT_UNDER_ASAN) {
    return "an AddressSanitizer build reserves terabytes at start and cannot run under an "
           "address-space limit";
  }
  return "";
#endif
}

bool CanRunAsNobody() { return ::geteuid() == 0 && ::getpwnam("nobody") != nullptr; }

Result RunTool(const Launch& launch) {
  Result result;
  const bool traced = launch.listDescriptorsAtExit || launch.onCall;
  if (traced && !TracingAvailable()) {
    ADD_FAILURE() << "tracing asked for where it is not available";
    return result;
  }
  if (traced && launch.whileRunning) {
    ADD_FAILURE() << "a traced tool is looked at through onCall, not whileRunning";
    return result;
  }
  uid_t uid = 0;
  gid_t gid = 0;
  if (launch.asNobody) {
    struct passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
      ADD_FAILURE() << "no user nobody";
      return result;
    }
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }

  // Output goes to files, so a stopped or slow reader never blocks the tool.
  const std::string capture = MakeTempDir("sealwright-capture");
  const std::string outPath = capture + "/out", errPath = capture + "/err";
  int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (outFd < 0 || errFd < 0) {
    ADD_FAILURE() << "cannot create capture files in " << capture;
    return result;
  }

  std::vector<std::string> args = launch.args;
  std::vector<char*> argv;
  std::string self = launch.argv0.empty() ? BinaryOf(launch.program) : launch.argv0;
  argv.push_back(self.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A leak check cannot run in a process that is being traced.
  std::vector<std::string> env;
  auto replaced = [&](std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (const std::string& given : launch.env) {
      if (std::string_view(given).substr(0, given.find('=')) == name) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (replaced(*e)) continue;
    if (!traced || std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
  }
  for (const std::string& given : launch.env) {
    if (given.find('=') != std::string::npos) env.push_back(given);
  }
  if (traced) {
    const char* old = std::getenv("ASAN_OPTIONS");
    env.push_back("ASAN_OPTIONS=" + std::string(old ? old : "") + ":detect_leaks=0");
  }
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  const void* filter = nullptr;
#if SEALWRIGHT_CAN_TRACE
  std::vector<sock_filter> writes = writesFilter(launch.stopAtData);
  struct sock_fprog program = {static_cast<unsigned short>(writes.size()), writes.data()};
  if (launch.writesOnly) filter = &program;
#endif

  StampWindow window;
  pid_t pid = ::fork();
  if (pid == 0) startChild(launch, argv, envp, outFd, errFd, uid, gid, traced, filter);
  ::close(outFd);
  ::close(errFd);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }

  struct rusage usage = {};
  int status = 0;
#if SEALWRIGHT_CAN_TRACE
  if (traced) status = traceChild(pid, launch, &result, &usage);
#endif
  if (!traced) {
    if (launch.whileRunning) {
      launch.whileRunning(pid);
      // A test that gave up on the tool must not wait for it forever.
      if (::testing::Test::HasFatalFailure()) ::kill(pid, SIGKILL);
    }
    if (::wait4(pid, &status, 0, &usage) != pid) {
      ADD_FAILURE() << "wait for the tool: " << std::strerror(errno);
    }
  }
  window.Close();
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  // Unless taken from the tool's image at its exit, the peak includes the
  // forked test process before exec.
  if (result.maxRssKb == 0) result.maxRssKb = util::PeakRssKiB(usage);
  result.out = ReadFileText(outPath);
  result.err = ReadFileText(errPath);
  if (launch.program == Program::Tool) result.err = Unstamp(result.err, window);
  RemoveTree(capture);
  return result;
}

const char* BinaryOf(Program program) {
  switch (program) {
    case Program::Gate:
      return SEALWRIGHT_VERIFY_BIN;
    case Program::Manifest:
      return SEALWRIGHT_MANIFEST_BIN;
    case Program::Tool:
      break;
  }
  return SEALWRIGHT_BIN;
}

Result RunTool(const std::string& dir, const std::vector<std::string>& args) {
  Launch launch;
  launch.dir = dir;
  launch.args = args;
  return RunTool(launch);
}

}  // namespace testing_support
