// The two recognisers against a line scanner written from what they are to
// accept, and against one whole-content search with the patterns.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/audit.h"
#include "check/plugin.h"
#include "scratch.h"

namespace {

using fuzzing::Check;

// Tab, line feed, form feed, carriage return and space; nothing else.
bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// Where each line's text begins once its leading white space is skipped.
// A line runs up to the next line feed; only a line feed starts a new one.
template <typename Visit>
bool anyLine(std::string_view content, Visit visit) {
  size_t lineStart = 0;
  for (;;) {
    size_t at = lineStart;
    while (at < content.size() && content[at] != '\n' && isBlank(content[at])) ++at;
    if (visit(content.substr(at))) return true;
    size_t lf = content.find('\n', lineStart);
    if (lf == std::string_view::npos) return false;
    lineStart = lf + 1;
  }
}

// Some line begins with "<custom_item>", "<item>" or "<report".
bool scanAudit(std::string_view content) {
  return anyLine(content, [](std::string_view text) {
    return text.starts_with("<custom_item>") || text.starts_with("<item>") ||
           text.starts_with("<report");
  });
}

// Some line begins with script_name or script_id, then white space of any
// kind, line feeds included, then "(".
bool scanPlugin(std::string_view content) {
  return anyLine(content, [](std::string_view text) {
    for (std::string_view name : {"script_name", "script_id"}) {
      if (!text.starts_with(name)) continue;
      size_t at = name.size();
      while (at < text.size() && isBlank(text[at])) ++at;
      if (at < text.size() && text[at] == '(') return true;
    }
    return false;
  });
}

// "script_id" or "script_name" anywhere, in any ASCII case, then ASCII
// white space (vertical tab included), then "(".
bool scanAnyPluginCall(std::string_view content) {
  auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  for (size_t start = 0; start < content.size(); ++start) {
    for (std::string_view name : {"script_name", "script_id"}) {
      size_t at = 0;
      while (at < name.size() && start + at < content.size() &&
             folded(content[start + at]) == name[at]) {
        ++at;
      }
      if (at < name.size()) continue;
      at += start;
      while (at < content.size() && (isBlank(content[at]) || content[at] == '\v')) ++at;
      if (at < content.size() && content[at] == '(') return true;
    }
  }
  return false;
}

RE2::Options latin1() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}

const RE2 kAudit(R"((?m)^\s*<custom_item>|^\s*<item>|^\s*<report)", latin1());
const RE2 kPlugin(R"((?m)^\s*script_name\s*\(|^\s*script_id\s*\()", latin1());

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const re2::StringPiece text(content.data(), content.size());

  const bool audit = check::IsAudit(content);
  Check(audit == scanAudit(content), "IsAudit and the line scanner disagree");
  Check(audit == RE2::PartialMatch(text, kAudit), "IsAudit and a whole-content search disagree");

  const bool plugin = check::IsPlugin(content);
  Check(plugin == scanPlugin(content), "IsPlugin and the line scanner disagree");
  Check(plugin == RE2::PartialMatch(text, kPlugin), "IsPlugin and a whole-content search disagree");

  const bool anyCall = check::MentionsPluginCall(content);
  Check(anyCall == scanAnyPluginCall(content), "MentionsPluginCall and the scanner disagree");
  Check(!plugin || anyCall, "MentionsPluginCall is weaker than IsPlugin");
  return 0;
}
