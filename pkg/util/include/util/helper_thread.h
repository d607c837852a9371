// A second thread for work that can run beside the caller's: hashing and
// checking signatures of bytes already read, which touch no file, make no
// system call and hold no secret. One core hashes a file while another
// checks its signatures; the caller still reads, decides and writes alone,
// in its own order.
#ifndef SEALWRIGHT_PKG_UTIL_HELPER_THREAD_H_
#define SEALWRIGHT_PKG_UTIL_HELPER_THREAD_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace util {

// Runs jobs one at a time, in the order given. Every signal is blocked on
// its thread, so that a signal the caller holds off around a rename is
// never taken there instead. With a single processor to run on, or where
// no thread can be started, each job runs at once, in the caller's thread.
// Between jobs each side spins a little before it sleeps (see kSpin).
class HelperThread {
 public:
  class Job;

  HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Runs what was given, then ends the thread.
  ~HelperThread();

  // The process's own, started at its first use and never ended: the
  // thread sleeps between jobs and goes with the process.
  static HelperThread& Shared();

  // Starts work after every job given before it. Whatever work refers to
  // must outlast the Job, which waits for it when it goes at the latest.
  // Work must not wait for another job of the same helper: it would wait
  // for itself.
  [[nodiscard]] Job Start(std::function<void()> work);

  // Whether jobs run on a thread of their own.
  bool threaded() const { return thread_.joinable(); }

 private:
  void loop();
  void wait(uint64_t ticket);

  std::mutex mutex_;
  std::condition_variable workGiven_;
  std::condition_variable workDone_;
  std::deque<std::function<void()>> queue_;
  // Written under the mutex, read without it while spinning.
  alignas(64) std::atomic<uint64_t> given_{0};  // jobs started; a job's ticket is its number
  alignas(64) std::atomic<uint64_t> done_{0};   // jobs run
  // The first exception a job threw, and whose, passed on by its Wait.
  std::exception_ptr failure_;
  uint64_t failedTicket_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

// One started job: Wait returns once it has run, and passes on what it
// threw. Move-only; waits when it goes, so that nothing it refers to is
// gone while it runs.
class HelperThread::Job {
 public:
  Job() = default;
  Job(Job&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)), ticket_(other.ticket_) {}
  Job& operator=(Job&& other) noexcept;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job();

  void Wait();

 private:
  friend class HelperThread;
  Job(HelperThread* owner, uint64_t ticket) : owner_(owner), ticket_(ticket) {}
  void waitQuietly() noexcept;

  HelperThread* owner_ = nullptr;  // none once waited for
  uint64_t ticket_ = 0;
};

}  // namespace util

#endif  // SEALWRIGHT_PKG_UTIL_HELPER_THREAD_H_
