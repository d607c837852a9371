// The set-up every command does first: descriptors 0 to 2 held open, the
// two signals ignored, and core dumps off only for a command that holds
// secrets (the gate reads public keys alone and keeps them as they are).
#include "common/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct Found {
  bool inputOpen = false;
  bool pipeIgnored = false;
  bool sizeIgnored = false;
  rlim_t coreBefore = 0;
  rlim_t coreAfter = 0;
  int dumpable = -1;  // -1 where the system has no such flag
};

bool ignored(int sig) {
  struct sigaction now = {};
  return ::sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Sets the process up in a child that starts with descriptor 0 closed, both
// signals at their default and its core limit as high as it may be.
Found setUpInChild(common::Secrets secrets) {
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    ::close(STDIN_FILENO);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
    struct rlimit core = {};
    ::getrlimit(RLIMIT_CORE, &core);
    core.rlim_cur = core.rlim_max;
    ::setrlimit(RLIMIT_CORE, &core);
    Found found;
    found.coreBefore = core.rlim_cur;
    common::SetUpProcess(secrets);
    found.inputOpen = ::fcntl(STDIN_FILENO, F_GETFD) != -1;
    found.pipeIgnored = ignored(SIGPIPE);
    found.sizeIgnored = ignored(SIGXFSZ);
    ::getrlimit(RLIMIT_CORE, &core);
    found.coreAfter = core.rlim_cur;
#if defined(__linux__)
    found.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
#endif
    const bool sent = ::write(report[1], &found, sizeof found) == sizeof found;
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  Found found;
  EXPECT_EQ(::read(report[0], &found, sizeof found), static_cast<ssize_t>(sizeof found));
  ::close(report[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return found;
}

TEST(SetUpProcess, CoreDumpsOffOnlyWhereSecretsAreHeld) {
  const struct {
    const char* name;
    common::Secrets secrets;
    bool dumpsOff;
  } cases[] = {
      {"secrets held", common::Secrets::kHeld, true},
      {"public keys only", common::Secrets::kNone, false},
  };
  for (const auto& c : cases) {
    const Found found = setUpInChild(c.secrets);
    EXPECT_TRUE(found.inputOpen) << c.name;
    EXPECT_TRUE(found.pipeIgnored) << c.name;
    EXPECT_TRUE(found.sizeIgnored) << c.name;
    EXPECT_EQ(found.coreAfter, c.dumpsOff ? 0 : found.coreBefore) << c.name;
#if defined(__linux__)
    EXPECT_EQ(found.dumpable, c.dumpsOff ? 0 : 1) << c.name;
#endif
  }
}

}  // namespace
