#include "cmd/sealwright-verify/report.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace gate {
namespace {

constexpr Verdict kAllVerdicts[] = {Verdict::Ok,      Verdict::Invalid,    Verdict::Unsigned,
                                    Verdict::Refused, Verdict::Unreadable, Verdict::Missing,
                                    Verdict::Extra,   Verdict::Weak,       Verdict::Changed};
static_assert(std::size(kAllVerdicts) == kVerdictCount);

// The verdict words are at most this long; the path starts one column on.
constexpr size_t kVerdictWidth = 10;

class Text final : public Report {
 public:
  explicit Text(Sink& out) : out_(out) {}

  void Path(const std::string& printedPath, const Outcome& outcome) override {
    std::string line(VerdictWord(outcome.verdict));
    line.resize(kVerdictWidth, ' ');
    line += ' ';
    line += printedPath;
    if (!outcome.reason.empty()) line += ": " + outcome.reason;
    line += '\n';
    out_.Write(line);
  }

  void Summary(const Tally& tally, bool rollbackChecked) override {
    std::string line = std::to_string(tally.Total()) + (tally.Total() == 1 ? " file:" : " files:");
    const char* separator = " ";
    for (Verdict verdict : kAllVerdicts) {
      line += separator + std::to_string(tally.Of(verdict)) + " ";
      line += VerdictWord(verdict);
      separator = ", ";
    }
    if (!rollbackChecked) line += "; rollback not checked";
    line += '\n';
    out_.Write(line);
  }

  void ManifestFailed(const std::string& printedPath, const std::string& reason) override {
    std::string line = "manifest";
    line.resize(kVerdictWidth, ' ');
    out_.Write(line + " " + printedPath + ": " + reason + "\n");
  }

 private:
  Sink& out_;
};

nlohmann::json lineCheck(const std::optional<sign::LineCheck>& check) {
  if (!check) return nullptr;
  switch (*check) {
    case sign::LineCheck::Valid:
      return "valid";
    case sign::LineCheck::Invalid:
      return "invalid";
    case sign::LineCheck::Absent:
      return "absent";
  }
  return nullptr;
}

class Json final : public Report {
 public:
  explicit Json(Sink& out) : out_(out) {}

  // The printed path is valid UTF-8 by construction, and reasons are the
  // tool's own texts around such paths; invalid bytes would still be
  // replaced rather than end the report.
  void Path(const std::string& printedPath, const Outcome& outcome) override {
    nlohmann::ordered_json object;
    object["path"] = printedPath;
    object["verdict"] = VerdictWord(outcome.verdict);
    object["reason"] = outcome.reason.empty() ? nlohmann::ordered_json(nullptr)
                                              : nlohmann::ordered_json(outcome.reason);
    object["sha256"] = lineCheck(outcome.sha256);
    object["sha1"] = lineCheck(outcome.sha1);
    write(object);
  }

  void Summary(const Tally& tally, bool rollbackChecked) override {
    nlohmann::ordered_json counts;
    counts["files"] = tally.Total();
    for (Verdict verdict : kAllVerdicts)
      counts[std::string(VerdictWord(verdict))] = tally.Of(verdict);
    nlohmann::ordered_json object;
    object["summary"] = counts;
    object["passed"] = tally.Passed();
    object["rollback_checked"] = rollbackChecked;
    write(object);
  }

  void ManifestFailed(const std::string& printedPath, const std::string& reason) override {
    nlohmann::ordered_json object;
    object["manifest"] = printedPath;
    object["verdict"] = "manifest";
    object["reason"] = reason;
    object["passed"] = false;
    write(object);
  }

 private:
  void write(const nlohmann::ordered_json& object) {
    out_.Write(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    out_.Write("\n");
  }

  Sink& out_;
};

}  // namespace

int64_t Tally::Total() const {
  int64_t total = 0;
  for (int64_t n : byVerdict) total += n;
  return total;
}

std::unique_ptr<Report> TextReport(Sink& out) { return std::make_unique<Text>(out); }
std::unique_ptr<Report> JsonReport(Sink& out) { return std::make_unique<Json>(out); }

}  // namespace gate
