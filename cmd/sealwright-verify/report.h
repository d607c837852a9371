// The gate's report on standard output: a line per path and a summary, as
// text or as JSON Lines.
#ifndef SEALWRIGHT_CMD_GATE_REPORT_H_
#define SEALWRIGHT_CMD_GATE_REPORT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cmd/sealwright-verify/policy.h"
#include "cmd/sealwright-verify/sink.h"

namespace gate {

// How many paths got each verdict.
struct Tally {
  std::array<int64_t, kVerdictCount> byVerdict{};

  void Add(Verdict verdict) { ++byVerdict[static_cast<size_t>(verdict)]; }
  int64_t Of(Verdict verdict) const { return byVerdict[static_cast<size_t>(verdict)]; }
  int64_t Total() const;
  bool Passed() const { return Total() == Of(Verdict::Ok); }
};

class Report {
 public:
  virtual ~Report() = default;
  // One path, printed as PrintablePath gives it.
  virtual void Path(const std::string& printedPath, const Outcome& outcome) = 0;
  // The closing line; rollbackChecked says whether the release's sequence
  // was held to a minimum or a state.
  virtual void Summary(const Tally& tally, bool rollbackChecked) = 0;
  // The only line of a run whose signed manifest failed: no file is judged.
  virtual void ManifestFailed(const std::string& printedPath, const std::string& reason) = 0;
};

// Text lines:
//
//   ok         signed/a.audit
//   invalid    signed/b.audit: sha256(2): signature verification failed
//   2 files: 1 ok, 1 invalid, 0 unsigned, 0 refused, 0 unreadable, 0 missing, 0 extra, 0 weak,
//     0 changed; rollback not checked          (one line; the last part without a state)
//   manifest   release.manifest: signature verification failed    (alone, when it fails)
std::unique_ptr<Report> TextReport(Sink& out);

// JSON Lines: an object per path, then {"summary": {...}, "passed": bool,
// "rollback_checked": bool}, or {"manifest": path, "verdict": "manifest",
// "reason": text, "passed": false} alone:
//
//   {"path":"signed/a.audit","verdict":"ok","reason":null,"sha256":"valid","sha1":"valid"}
std::unique_ptr<Report> JsonReport(Sink& out);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_GATE_REPORT_H_
