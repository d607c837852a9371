/*
 * Starts the binary in a child process with empty standard input and both output streams piped,
 * and turns what comes back into a ToolResult. The two public run functions share one worker and
 * differ in the program name and user they hand it. The worker drains both pipes before it waits
 * for the child, then uses the time window opened before the fork to replace the stamps in
 * standard error. The other helpers manage scratch directories and files and supply the expected
 * usage text.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/stamps.h"

namespace testing_cli {
namespace {

struct User {
  uid_t uid;
  gid_t gid;
};

// as: the user to run as, or nullptr for the test's own.
ToolResult runTool(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& argv0, const User* as) {
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  // Opened before the fork and closed after the wait, so it spans the child's whole life.
  testing_support::StampWindow window;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(outPipe[0]), close(outPipe[1]), close(errPipe[0]), close(errPipe[1]);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (as != nullptr &&
        (setgroups(0, nullptr) != 0 || setgid(as->gid) != 0 || setuid(as->uid) != 0)) {
      // _exit skips the exit handlers and stdio buffers copied from the test process. Set-up
      // failures and a failed execv both show up as status 127.
      _exit(127);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(SEALWRIGHT_BIN, argv.data());
    _exit(127);
  }
  // While the parent held a write end, reading would never reach end of file and the loop below
  // would not finish.
  close(outPipe[1]);
  close(errPipe[1]);

  ToolResult result;
  // Both pipes are watched together, since a child blocked on one full pipe would never finish the
  // other.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.rawErr};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read then
      // returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the finished stream stays in the array without
        // waking it.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  window.Close();
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.err = testing_support::Unstamp(result.rawErr, window);
  return result;
}

}  // namespace

ToolResult RunTool(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& argv0) {
  return runTool(dir, args, argv0, nullptr);
}

bool CanRunAsNobody() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

ToolResult RunToolAsNobody(const std::string& dir, const std::vector<std::string>& args) {
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    ADD_FAILURE() << "no user nobody";
    return {};
  }
  const User as = {nobody->pw_uid, nobody->pw_gid};
  return runTool(dir, args, SEALWRIGHT_BIN, &as);
}

std::string MakeScratchDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset or empty TMPDIR means /tmp. mkdtemp writes the final name over the six X characters,
  // so templ itself is the result.
  std::string templ = std::string(base && *base ? base : "/tmp") + "/sealwright-test.XXXXXX";
  char* made = mkdtemp(templ.data());
  EXPECT_NE(made, nullptr) << std::strerror(errno);
  return templ;
}

void RemoveTree(const std::string& dir) {
  if (dir.empty()) return;
  // Permissions are restored first because rm cannot empty a directory that lacks write
  // permission, such as one with mode 0555.
  std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  ASSERT_TRUE(out.good()) << path;
}

bool Exists(const std::string& path) {
  // lstat does not follow links, so a dangling link counts as existing.
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string UsageText(const std::string& name) {
  return "Usage: " + name +
         " [options] <file> [files..]\n"
         "\n"
         "Positional:\n"
         "  file    - File to sign\n"
         "\n"
         "Options:\n"
         "  -1\tGenerate only SHA1\n"
         "  -2\tGenerate only SHA256\n"
         "  -C\tCheck Audit: Check the audit with a public key\n"
         "  -F\tForce Write: Force the write of signature regardless of changes\n"
         "  -R\tReplace Original: Replace original file with signed\n"
         "  -V\tVersion: Display version and build\n"
         "  -k string\n"
         "    \tKey File: Key to sign or check with (Default: private.pem for signing, "
         "public.pem for checking)\n"
         "  -o string\n"
         "    \tOutput Dir: Write signed audits to specified directory\n"
         "  -p string\n"
         "    \tPassphrase: Passphrase or filename with phrase for the private key\n";
}

}  // namespace testing_cli
