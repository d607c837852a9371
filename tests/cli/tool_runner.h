// Runs the built binary in a scratch directory and captures what it writes.
#ifndef SEALWRIGHT_TESTS_CLI_TOOL_RUNNER_H_
#define SEALWRIGHT_TESTS_CLI_TOOL_RUNNER_H_

#include <string>
#include <vector>

namespace testing_cli {

struct ToolResult {
  int status = -1;     // exit status, or -1 when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error, time stamps checked and replaced by "<ts> "
  std::string rawErr;  // standard error as written
};

// Runs the binary with args in dir. argv0 overrides the program's own path.
ToolResult RunTool(const std::string& dir, const std::vector<std::string>& args,
                   const std::string& argv0 = SEALWRIGHT_BIN);

// Whether RunToolAsNobody can work here: the test runs as root and the user
// nobody exists.
bool CanRunAsNobody();

// RunTool as the user nobody, without supplementary groups.
ToolResult RunToolAsNobody(const std::string& dir, const std::vector<std::string>& args);

// A fresh directory under the test temp dir, removed by the caller's
// fixture.
std::string MakeScratchDir();
void RemoveTree(const std::string& dir);

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& data);
bool Exists(const std::string& path);

// The usage text for a program called name.
std::string UsageText(const std::string& name = "sealwright");

}  // namespace testing_cli

#endif  // SEALWRIGHT_TESTS_CLI_TOOL_RUNNER_H_
