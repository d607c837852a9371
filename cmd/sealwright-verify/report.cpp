/*
 * Turns verdicts and listings into lines on a Sink, in a text form and a JSON form behind the same
 * two interfaces. The factories near the end hand out the implementations, which hold their sinks
 * by reference, so a sink must outlive the report or listing built on it. A report takes paths one
 * at a time and keeps no counts; its totals come from the Tally the caller passes to the closing
 * call. The listings do keep state, because End answers from what the earlier Path calls saw.
 */
#include "sealwright-verify/report.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "sealwright-verify/printable.h"

namespace gate {
namespace {

// Sets the order of the counts in both summaries. A verdict left out here would still be in the
// total but would have no count of its own.
constexpr Verdict kAllVerdicts[] = {Verdict::Ok,      Verdict::Invalid,    Verdict::Unsigned,
                                    Verdict::Refused, Verdict::Unreadable, Verdict::Missing,
                                    Verdict::Extra,   Verdict::Weak,       Verdict::Special,
                                    Verdict::Changed, Verdict::Unfinished};
// Compares sizes only, so whoever extends the list must still name each verdict exactly once.
static_assert(std::size(kAllVerdicts) == kVerdictCount);

// The verdict words are at most this long; the path starts one column on.
constexpr size_t kVerdictWidth = 10;

class Text final : public Report {
 public:
  Text(Sink& out, bool namesKeys) : out_(out), namesKeys_(namesKeys) {}

  void Path(const std::string& printedPath, const Outcome& outcome) override {
    std::string line(VerdictWord(outcome.verdict));
    // Pads "ok" with eight spaces, and the space added next separates even a ten-letter word from
    // the path. resize would also cut a longer word, so the width must cover the longest one.
    line.resize(kVerdictWidth, ' ');
    line += ' ';
    line += printedPath;
    if (!outcome.reason.message().empty()) line += ": " + PrintableReason(outcome.reason);
    if (namesKeys_ && !outcome.keyId.empty()) line += " (key " + outcome.keyId + ")";
    line += '\n';
    out_.Write(line);
  }

  void Summary(const Tally& tally, bool rollbackChecked) override {
    // Only a total of exactly 1 takes the singular, so an empty run prints "0 files:".
    std::string line = std::to_string(tally.Total()) + (tally.Total() == 1 ? " file:" : " files:");
    // The first count follows the colon after a space and the later ones follow a comma, as in "2
    // files: 1 ok, 1 invalid".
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
    // Two spaces fill up the eight letters, so this path lines up with those of the verdict lines.
    line.resize(kVerdictWidth, ' ');
    out_.Write(line + " " + printedPath + ": " + reason + "\n");
  }

 private:
  Sink& out_;
  bool namesKeys_;
};

nlohmann::json lineCheck(const std::optional<sign::LineCheck>& check) {
  // No result at all becomes JSON null, which a reader can tell from "absent", a result in its own
  // right.
  if (!check) return nullptr;
  switch (*check) {
    case sign::LineCheck::Valid:
      return "valid";
    case sign::LineCheck::Invalid:
      return "invalid";
    case sign::LineCheck::Absent:
      return "absent";
  }
  // Reached only by a value outside the enumerators. Leaving out a default lets a compiler warn
  // when a new enumerator has no case.
  return nullptr;
}

class Json final : public Report {
 public:
  Json(Sink& out, bool namesKeys) : out_(out), namesKeys_(namesKeys) {}

  // The printed path is valid UTF-8 by construction, and so is a reason
  // with its paths printed alike; invalid bytes would still be replaced
  // rather than end the report.
  void Path(const std::string& printedPath, const Outcome& outcome) override {
    // ordered_json keeps members in the order they are assigned, so these statements fix the order
    // on the line; plain json would sort the names.
    nlohmann::ordered_json object;
    object["path"] = printedPath;
    object["verdict"] = VerdictWord(outcome.verdict);
    // The member is present even without a reason, as null. Both branches are wrapped because the
    // conditional needs one common type.
    object["reason"] = !outcome.reason.message().empty()
                           ? nlohmann::ordered_json(PrintableReason(outcome.reason))
                           : nlohmann::ordered_json(nullptr);
    object["sha256"] = lineCheck(outcome.sha256);
    object["sha1"] = lineCheck(outcome.sha1);
    // Without namesKeys the member is left out altogether, so null here means that no key was
    // named for this path, not that keys go unreported.
    if (namesKeys_) {
      object["key"] = outcome.keyId.empty() ? nlohmann::ordered_json(nullptr)
                                            : nlohmann::ordered_json(outcome.keyId);
    }
    write(object);
  }

  void Summary(const Tally& tally, bool rollbackChecked) override {
    nlohmann::ordered_json counts;
    counts["files"] = tally.Total();
    for (Verdict verdict : kAllVerdicts)
      counts[std::string(VerdictWord(verdict))] = tally.Of(verdict);
    nlohmann::ordered_json object;
    object["summary"] = counts;
    // Passed compares the total with the ok count, so a tally of no files passes too.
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
    // An indent of -1 keeps the object on one line, and dump escapes line feeds inside strings, so
    // the newline written next is the only one in the record.
    out_.Write(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    out_.Write("\n");
  }

  Sink& out_;
  bool namesKeys_;
};

// Serves the listing class below. The replace handler matters because dump's default one throws on
// invalid UTF-8.
void writeJson(Sink& out, const nlohmann::ordered_json& object) {
  out.Write(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  out.Write("\n");
}

class TextList final : public Listing {
 public:
  TextList(Sink& out, Sink& err) : out_(out), err_(err) {}

  void Path(const std::string& printedPath, fs::EntryType type) override {
    if (type == fs::EntryType::Regular) {
      out_.Write(printedPath + "\n");
      return;
    }
    // A special entry does not stop the listing. It goes to err, which keeps out a plain list of
    // files, and it makes End return false.
    err_.Write("sealwright-verify: not listed: " + printedPath + ": " + fs::EntryTypeWords(type) +
               "\n");
    passed_ = false;
  }
  bool End() override { return passed_; }

 private:
  Sink& out_;
  Sink& err_;
  bool passed_ = true;
};

class JsonList final : public Listing {
 public:
  explicit JsonList(Sink& out) : out_(out) {}

  void Path(const std::string& printedPath, fs::EntryType type) override {
    nlohmann::ordered_json object;
    object["path"] = printedPath;
    // The object of a regular file has no "special" member, and that is how a reader tells the two
    // kinds apart.
    if (type == fs::EntryType::Regular) {
      ++files_;
    } else {
      object["special"] = fs::EntryTypeWords(type);
      ++special_;
    }
    writeJson(out_, object);
  }

  bool End() override {
    nlohmann::ordered_json counts;
    counts["files"] = files_;
    counts["special"] = special_;
    nlohmann::ordered_json object;
    object["summary"] = counts;
    // An empty listing passes, since only special entries count against it.
    object["passed"] = special_ == 0;
    writeJson(out_, object);
    return special_ == 0;
  }

 private:
  Sink& out_;
  int64_t files_ = 0;
  int64_t special_ = 0;
};

}  // namespace

// Hands the finished line back, newline included, so it needs no Sink.
std::string JsonFailure(const std::string& message) {
  nlohmann::ordered_json object;
  object["error"] = message;
  object["passed"] = false;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::unique_ptr<Listing> TextListing(Sink& out, Sink& err) {
  return std::make_unique<TextList>(out, err);
}
std::unique_ptr<Listing> JsonListing(Sink& out) { return std::make_unique<JsonList>(out); }

// Adds up the counts on each call, so there is no stored total that Add would have to keep in
// step. One ok and one invalid give 2 against an ok count of 1, and Passed is false.
int64_t Tally::Total() const {
  int64_t total = 0;
  for (int64_t n : byVerdict) total += n;
  return total;
}

std::unique_ptr<Report> TextReport(Sink& out, bool namesKeys) {
  return std::make_unique<Text>(out, namesKeys);
}
std::unique_ptr<Report> JsonReport(Sink& out, bool namesKeys) {
  return std::make_unique<Json>(out, namesKeys);
}

}  // namespace gate
