#include "util/helper_thread.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <system_error>
#include <utility>

namespace util {
namespace {

// How long either side looks for the other before it sleeps. A job comes
// every few dozen microseconds while files are checked or hashed, but a
// wake-up through the kernel can cost hundreds of microseconds on a
// virtual machine, and a stall of the other side of a millisecond is not
// rare there; an idle helper sleeps after this long.
constexpr std::chrono::microseconds kSpin{1000};

// Whether ready() turned true within kSpin of looking.
template <typename Ready>
bool spinUntil(Ready ready) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield");
#endif
    }
    if (std::chrono::steady_clock::now() >= until) return false;
  }
}

// The processors this process may run on.
long usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return ::sysconf(_SC_NPROCESSORS_ONLN);
}

}  // namespace

HelperThread::HelperThread() {
  // On one processor the two sides would only take turns, each spinning
  // while the other waits for the processor.
  if (usableProcessors() < 2) return;
  // A new thread starts with its creator's signal mask: all blocked for
  // the moment of its creation, then the caller's own again.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  const bool masked = ::pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    // Out of threads: the jobs run in the caller, which is only slower.
  }
  if (masked) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

HelperThread::~HelperThread() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workGiven_.notify_one();
  thread_.join();
}

HelperThread& HelperThread::Shared() {
  // Never destroyed: a thread asleep in its loop needs nothing at exit,
  // and no exit has to wait for it.
  static HelperThread* const shared = new HelperThread();
  return *shared;
}

HelperThread::Job HelperThread::Start(std::function<void()> work) {
  if (!thread_.joinable()) {
    work();
    return Job();
  }
  uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    ticket = ++given_;
  }
  // Signalled outside the lock: the thread wakes to a free mutex. Without
  // a sleeper this is no system call.
  workGiven_.notify_one();
  return Job(this, ticket);
}

void HelperThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      lock.unlock();
      spinUntil([this] {
        return given_.load(std::memory_order_acquire) > done_.load(std::memory_order_relaxed);
      });
      lock.lock();
    }
    workGiven_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left to run
    std::function<void()> work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exception_ptr thrown;
    try {
      work();
    } catch (...) {
      thrown = std::current_exception();
    }
    work = nullptr;  // what it captured goes before its waiter goes on
    lock.lock();
    ++done_;
    if (thrown && !failure_) {
      failure_ = thrown;
      failedTicket_ = done_;
    }
    lock.unlock();
    workDone_.notify_all();
    lock.lock();
  }
}

void HelperThread::wait(uint64_t ticket) {
  spinUntil([&] { return done_.load(std::memory_order_acquire) >= ticket; });
  std::unique_lock<std::mutex> lock(mutex_);
  workDone_.wait(lock, [&] { return done_ >= ticket; });
  if (failure_ && failedTicket_ == ticket) {
    std::exception_ptr thrown = std::exchange(failure_, nullptr);
    lock.unlock();
    std::rethrow_exception(thrown);
  }
}

HelperThread::Job& HelperThread::Job::operator=(Job&& other) noexcept {
  if (this != &other) {
    waitQuietly();
    owner_ = std::exchange(other.owner_, nullptr);
    ticket_ = other.ticket_;
  }
  return *this;
}

HelperThread::Job::~Job() { waitQuietly(); }

void HelperThread::Job::waitQuietly() noexcept {
  try {
    Wait();
  } catch (...) {
    // Gone unasked: what the job threw has no one to go to.
  }
}

void HelperThread::Job::Wait() {
  if (owner_ == nullptr) return;
  HelperThread* owner = std::exchange(owner_, nullptr);
  owner->wait(ticket_);
}

}  // namespace util
