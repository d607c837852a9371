// Runs the built binary in a directory and captures what it writes, under
// conditions a test sets up: standard error in some broken state, a file
// size limit, another user, and, where the system allows, stopped at chosen
// calls and at its exit.
#ifndef SEALWRIGHT_TESTS_SUPPORT_TOOL_H_
#define SEALWRIGHT_TESTS_SUPPORT_TOOL_H_

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Where the tool's standard error goes.
enum class ErrorStream {
  Captured,    // a file the test reads afterwards
  Closed,      // descriptor 2 closed
  AllClosed,   // descriptors 0, 1 and 2 closed
  ReaderGone,  // a pipe whose read end is closed, SIGPIPE at its default
  Full,        // /dev/full: every write fails with ENOSPC
};

// A call the tool is about to make, seen while the tool is stopped, so that
// a test may change the file system at exactly that point, or make the call
// fail, or end the tool there.
struct Call {
  enum Kind {
    Stat,  // a status call, or an open for a descriptor that reads nothing (O_PATH)
    OpenForReading,
    FirstRead,
    OpenForWriting,
    CreateUnnamed,  // a file without a name, made in the directory at path
    RenameTo,
    LinkTo,
    // Seen with Launch::stopAtData alone; path is the file's, as the
    // system names its descriptor ("dir/#123 (deleted)" for one without a
    // name, "/dev/pts/..." or the capture file for standard error).
    Write,     // write, writev, pwrite, pwritev, copy_file_range, sendfile
    Truncate,  // ftruncate
    Sync,      // fsync, fdatasync
    Allocate,  // fallocate
    Unlink,    // unlinkat; path as for Stat
  } kind;
  // As the tool passed it; for RenameTo and LinkTo the new name. A name
  // looked up from a directory descriptor is joined to where that directory
  // is when the call is made, from the tool's working directory.
  std::string path;
  // The tool's process, to look at while it is stopped.
  pid_t pid = 0;
  // Set by onCall: the call is not made and fails with this errno (where
  // InjectionAvailable()), or the tool is killed with SIGKILL before it, or
  // sent this signal before it.
  int failWith = 0;
  bool kill = false;
  int raise = 0;
};

// Which of the built commands runs.
enum class Program {
  Tool,      // sealwright; the stamps of its log lines are checked
  Gate,      // sealwright-verify; its standard error is kept as it is
  Manifest,  // sealwright-manifest; so is its standard error
};

// The path of program's binary.
const char* BinaryOf(Program program);

// How one run of the tool is set up; the defaults are a plain run.
struct Launch {
  Program program = Program::Tool;
  std::string dir;  // working directory of the tool
  std::vector<std::string> args;
  std::string argv0;  // the name the tool is called by; empty: its path
  ErrorStream err = ErrorStream::Captured;
  // Standard output a pipe whose read end is closed, SIGPIPE at its
  // default; otherwise captured.
  bool outputReaderGone = false;
  bool asNobody = false;                // run as the unprivileged user (needs root)
  unsigned long fileSizeLimit = 0;      // RLIMIT_FSIZE in bytes; 0: none
  bool sizeSignalIgnored = true;        // SIGXFSZ ignored, else at its default
  unsigned long addressSpaceLimit = 0;  // RLIMIT_AS in bytes; 0: none
  bool listDescriptorsAtExit = false;   // needs tracing
  std::function<void(Call&)> onCall;    // needs tracing
  // onCall sees only OpenForWriting, CreateUnnamed, RenameTo and LinkTo,
  // for a fraction of the cost: the tool stops at those calls alone.
  bool writesOnly = false;
  // onCall sees Write, Truncate, Sync, Allocate and Unlink too.
  bool stopAtData = false;
  bool coreDumpsUnlimited = false;  // RLIMIT_CORE raised as far as allowed
  // Called with the tool's process id once it started, before its end is
  // waited for; a fatal failure in it kills the tool. Not with tracing.
  std::function<void(pid_t)> whileRunning;
  // "NAME=value" entries put in the tool's environment in place of any of
  // that name; "NAME" alone takes the name out.
  std::vector<std::string> env;
};

// What one run of the tool showed.
struct Result {
  int status = -1;  // exit status; -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string out;  // standard output
  std::string err;  // standard error, when captured, stamps checked and shown as "<ts> "
  std::vector<std::string> openAtExit;  // "fd target" for each descriptor at exit
  long maxRssKb = 0;              // peak resident set size; when traced, of the tool's image alone
  std::string commandLineAtExit;  // what other users see of its arguments, when traced
};

// Runs the tool; a launch it cannot set up fails the calling test.
Result RunTool(const Launch& launch);
// Runs the tool with args in dir, standard error captured.
Result RunTool(const std::string& dir, const std::vector<std::string>& args);

// Whether the tool can be stopped at calls and at exit here (Linux ptrace,
// as root).
bool TracingAvailable();

// Whether onCall can also make a call fail (x86-64 Linux, with tracing).
bool InjectionAvailable();

// Why the tool cannot run under an address-space limit here; empty when it
// can.
std::string AddressSpaceLimitUnavailable();

// Whether the test runs as root and the user nobody exists.
bool CanRunAsNobody();

// Exit status of a child that could not become nobody or start the tool.
constexpr int kNotStarted = 126;

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_TOOL_H_
