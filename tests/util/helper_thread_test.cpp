#include "util/helper_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(HelperThread, RunsJobsInTheOrderGivenBesideTheCaller) {
  util::HelperThread helper;
  if (!helper.threaded()) GTEST_SKIP() << "one processor: jobs run in the caller";
  std::vector<int> ran;
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id runner;
  std::vector<util::HelperThread::Job> jobs;
  jobs.reserve(50);
  for (int i = 0; i < 50; ++i) {
    jobs.push_back(helper.Start([&ran, &runner, i] {
      runner = std::this_thread::get_id();
      ran.push_back(i);
    }));
  }
  jobs.back().Wait();  // and so every job before it
  ASSERT_EQ(ran.size(), 50U);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
  EXPECT_NE(runner, caller);
}

// What a job refers to may go as soon as its Job does: the Job waits.
TEST(HelperThread, AJobThatGoesWaitsForItsWork) {
  util::HelperThread helper;
  std::atomic<bool> finished{false};
  {
    util::HelperThread::Job job = helper.Start([&] {
      std::this_thread::sleep_for(50ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
  // So does one given a new job in its place.
  finished = false;
  util::HelperThread::Job job = helper.Start([&] {
    std::this_thread::sleep_for(50ms);
    finished = true;
  });
  job = helper.Start([] {});
  EXPECT_TRUE(finished);
}

TEST(HelperThread, WaitPassesOnWhatTheJobThrew) {
  util::HelperThread helper;
  util::HelperThread::Job failing = helper.Start([] { throw std::runtime_error("no memory"); });
  util::HelperThread::Job fine = helper.Start([] {});
  EXPECT_NO_THROW(fine.Wait());
  EXPECT_THROW(failing.Wait(), std::runtime_error);
  // The thread goes on.
  bool ran = false;
  helper.Start([&] { ran = true; }).Wait();
  EXPECT_TRUE(ran);
}

// A signal that the caller holds off around a rename would otherwise be
// taken by the helper, and end the process half-way.
TEST(HelperThread, BlocksEverySignalOnItsThread) {
  // Created from a thread that blocks nothing, as the commands run.
  sigset_t none;
  sigset_t before;
  sigemptyset(&none);
  ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &none, &before), 0);
  sigset_t seen;
  sigemptyset(&seen);
  {
    util::HelperThread helper;
    helper.Start([&] { ::pthread_sigmask(SIG_SETMASK, nullptr, &seen); }).Wait();
  }
  sigset_t callerAfter;
  ::pthread_sigmask(SIG_SETMASK, &before, &callerAfter);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGXFSZ}) {
    EXPECT_EQ(sigismember(&seen, sig), 1) << "signal " << sig;
    EXPECT_EQ(sigismember(&callerAfter, sig), 0) << "the caller keeps its mask: " << sig;
  }
}

// With one processor the helper would only take turns with the caller.
TEST(HelperThread, RunsJobsInTheCallerOnOneProcessor) {
#if !defined(__linux__)
  GTEST_SKIP() << "needs sched_setaffinity";
#else
  // The first processor this process may use: a container's set need not
  // hold processor 0.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  ASSERT_EQ(::sched_getaffinity(0, sizeof usable, &usable), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &usable)) ++first;
  ASSERT_LT(first, CPU_SETSIZE);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(2);
    util::HelperThread helper;
    std::thread::id runner;
    helper.Start([&] { runner = std::this_thread::get_id(); }).Wait();
    ::_exit(!helper.threaded() && runner == std::this_thread::get_id() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

}  // namespace
