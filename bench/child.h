// Running one program as a child process and measuring it.
#ifndef SEALWRIGHT_BENCH_CHILD_H_
#define SEALWRIGHT_BENCH_CHILD_H_

#include <string>
#include <vector>

namespace bench {

struct Measured {
  double wallMs = 0;  // from just before the start to the end of the wait
  double cpuMs = 0;   // user and system time of the child
  double peakMB = 0;  // the child's peak resident set
  int status = -1;    // exit status; -1 when it did not exit normally
};

// Runs argv[0] with the arguments argv, standard output into the file
// outPath and standard error into the file errPath (each truncated first).
Measured Run(const std::vector<std::string>& argv, const std::string& errPath,
             const std::string& outPath = "/dev/null");

}  // namespace bench

#endif  // SEALWRIGHT_BENCH_CHILD_H_
