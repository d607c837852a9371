/*
 * Implements a test fixture with its own temporary directory, in which paths are given relative to
 * that directory. A test may also make it the working directory with Enter; previous_ then holds
 * the place to go back to, and its being non-empty tells Renew and TearDown that the directory was
 * entered.
 */
#include "support/scratch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include "support/files.h"

namespace testing_support {

ScratchTest::ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}

void ScratchTest::SetUp() { dir_ = MakeTempDir(prefix_); }

void ScratchTest::TearDown() {
  // Left first, whether or not that works, so that the tree goes either way.
  if (!previous_.empty() && ::chdir(previous_.c_str()) != 0) {
    ADD_FAILURE() << "cannot go back to " << previous_ << ": " << std::strerror(errno);
  }
  previous_.clear();
  RemoveTree(dir_);
  dir_.clear();
}

// Swaps the directory for a fresh, empty one. If the test had entered the old one, its working
// directory is now gone, so the new one is entered instead.
void ScratchTest::Renew() {
  RemoveTree(dir_);
  dir_ = MakeTempDir(prefix_);
  if (!previous_.empty()) {
    ASSERT_EQ(::chdir(dir_.c_str()), 0) << dir_;
  }
}

void ScratchTest::Enter() {
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr) << std::strerror(errno);
  ASSERT_EQ(::chdir(dir_.c_str()), 0) << dir_;
  // Only the first call records the way back; a second one would otherwise record the scratch
  // directory itself.
  if (previous_.empty()) previous_ = cwd;
}

std::string ScratchTest::path(const std::string& rel) const { return Under(dir_, rel); }

std::string ScratchTest::get(const std::string& rel) const { return ReadFileText(path(rel)); }

void ScratchTest::put(const std::string& rel, const std::string& data) const {
  // A directory already there is no failure; one that cannot be made shows
  // as the write's.
  for (size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
    if (slash > 0) ::mkdir(path(rel.substr(0, slash)).c_str(), 0755);
  }
  WriteFileText(path(rel), data);
}

void ScratchTest::makeDir(const std::string& rel, mode_t mode) const {
  ASSERT_EQ(::mkdir(path(rel).c_str(), mode), 0) << rel << ": " << std::strerror(errno);
  // mkdir takes the creation mask off the mode, so chmod sets it exactly.
  ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0) << rel << ": " << std::strerror(errno);
}

Launch ScratchTest::launchHere(std::vector<std::string> args, Program program) const {
  Launch launch;
  launch.program = program;
  launch.dir = dir_;
  launch.args = std::move(args);
  return launch;
}

}  // namespace testing_support
