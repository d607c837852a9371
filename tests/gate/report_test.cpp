// A reason that names a path is printed with that path escaped once, as
// the path itself is, in the text and the JSON report alike.
#include "sealwright-verify/report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sealwright-verify/printable.h"
#include "util/syserr.h"

namespace {

// What report writes for one unreadable path whose read failed on path.
std::string reported(bool json, const std::string& path) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) return "no temporary file";
  {
    gate::Sink sink(::fileno(file));
    std::unique_ptr<gate::Report> report = json ? gate::JsonReport(sink) : gate::TextReport(sink);
    gate::Outcome outcome;
    outcome.verdict = gate::Verdict::Unreadable;
    outcome.reason = util::SysError("open", path, EACCES);
    report->Path(gate::PrintablePath(path), outcome);
    EXPECT_FALSE(sink.Flush());
  }
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(Report, PathInAReasonIsEscapedOnce) {
  struct Case {
    const char* name;
    std::string path;
    std::string text;  // the text report's line
    std::string json;  // the JSON report's line
  } cases[] = {
      {"line feed and escape", "rel/a\n\x1b[2K.audit",
       "unreadable rel/a\\n\\x1b[2K.audit: open rel/a\\n\\x1b[2K.audit: permission denied\n",
       R"({"path":"rel/a\\n\\x1b[2K.audit","verdict":"unreadable",)"
       R"("reason":"open rel/a\\n\\x1b[2K.audit: permission denied","sha256":null,"sha1":null})"
       "\n"},
      {"backslash, invalid UTF-8 and a C1 control", "rel/a\\n\xe9\xc2\x85",
       "unreadable rel/a\\\\n\\xe9\\u0085: open rel/a\\\\n\\xe9\\u0085: permission denied\n",
       R"({"path":"rel/a\\\\n\\xe9\\u0085","verdict":"unreadable",)"
       R"("reason":"open rel/a\\\\n\\xe9\\u0085: permission denied","sha256":null,"sha1":null})"
       "\n"},
      // Only a line's start could read as a manifest's comment.
      {"leading hash", "#x.audit", "unreadable \\x23x.audit: open #x.audit: permission denied\n",
       R"({"path":"\\x23x.audit","verdict":"unreadable",)"
       R"("reason":"open #x.audit: permission denied","sha256":null,"sha1":null})"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reported(false, c.path), c.text) << c.name;
    EXPECT_EQ(reported(true, c.path), c.json) << c.name;
  }
}

}  // namespace
