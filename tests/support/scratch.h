// A test fixture with a scratch directory of its own: made before each
// test, removed after it, whatever the test left in it.
#ifndef SEALWRIGHT_TESTS_SUPPORT_SCRATCH_H_
#define SEALWRIGHT_TESTS_SUPPORT_SCRATCH_H_

#include <sys/types.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/tool.h"

namespace testing_support {

class ScratchTest : public ::testing::Test {
 protected:
  // prefix names the directory under $TMPDIR (or /tmp), for whoever finds
  // one left behind.
  explicit ScratchTest(std::string prefix);

  // Makes dir_, mode 0755 so that another user may enter it.
  void SetUp() override;
  // Leaves dir_ if the test entered it, then removes it with all below
  // (RemoveTree: directories a test closed are opened first), even when
  // the way back fails.
  void TearDown() override;

  // Removes dir_ and makes a new empty one: a fresh start for each case of
  // a table.
  void Renew();
  // Makes dir_ the current directory until the test ends, so that paths
  // read as they would on a command line.
  void Enter();

  // rel below dir_.
  std::string path(const std::string& rel) const;
  // The whole content of rel; empty when it cannot be read.
  std::string get(const std::string& rel) const;
  // Writes data to rel, its missing directories made (0755) first; fails the
  // test when it cannot.
  void put(const std::string& rel, const std::string& data) const;
  // Makes the directory rel with exactly mode, whatever the umask.
  void makeDir(const std::string& rel, mode_t mode = 0755) const;
  // A run of program with args in dir_, otherwise plain, for the test to
  // set up further and pass to RunTool.
  Launch launchHere(std::vector<std::string> args, Program program = Program::Tool) const;

  std::string dir_;

 private:
  std::string prefix_;
  std::string previous_;  // the current directory before Enter; empty if not entered
};

}  // namespace testing_support

#endif  // SEALWRIGHT_TESTS_SUPPORT_SCRATCH_H_
