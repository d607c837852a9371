/*
 * Spawns one program with its output and error streams sent to files, waits for it, and turns the
 * clock readings and the kernel's usage record into the figures of a Measured. The clock starts
 * before the spawn, so wall time includes starting the process.
 */
#include "child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "util/peak_rss.h"

extern char** environ;

namespace bench {
namespace {

double msOf(const struct timeval& tv) {
  // 1 s and 250000 us give 1250 ms.
  return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
}

}  // namespace

Measured Run(const std::vector<std::string>& argv, const std::string& errPath,
             const std::string& outPath) {
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);

  Measured m;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int err = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // No child exists to wait for, so the defaults go back, with status -1.
  if (err != 0) return m;

  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child; a wait broken by a signal is simply begun again.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const auto end = std::chrono::steady_clock::now();
  m.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  m.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
  m.peakMB = static_cast<double>(util::PeakRssKiB(usage)) / 1024.0;
  m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return m;
}

}  // namespace bench
