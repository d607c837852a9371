// The gate's report on standard output: a line per path and a summary, as
// text or as JSON Lines.
#ifndef SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_REPORT_H_
#define SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_REPORT_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fs/tree_walk.h"
#include "sealwright-verify/policy.h"
#include "sealwright-verify/sink.h"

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
  // One path, printed as PrintablePath gives it, and its outcome, whose
  // reason is printed as PrintableReason gives it.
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
//     0 special, 0 changed; rollback not checked    (one line; the last part without a state)
//   manifest   release.manifest: signature verification failed    (alone, when it fails)
//
// With namesKeys (several trusted keys), a line whose file verified under
// one of them ends in " (key ID)", ID being that key's id:
//
//   ok         signed/a.audit (key 566e0ad9...)
std::unique_ptr<Report> TextReport(Sink& out, bool namesKeys = false);

// JSON Lines: an object per path, then {"summary": {...}, "passed": bool,
// "rollback_checked": bool}, or {"manifest": path, "verdict": "manifest",
// "reason": text, "passed": false} alone:
//
//   {"path":"signed/a.audit","verdict":"ok","reason":null,"sha256":"valid","sha1":"valid"}
//
// With namesKeys, each path's object ends in "key": the id of the key that
// verified the file, or null.
std::unique_ptr<Report> JsonReport(Sink& out, bool namesKeys = false);

// The one object of a --json report when the gate could not start:
//
//   {"error":"invalid public key: open k.pem: no such file or directory","passed":false}
std::string JsonFailure(const std::string& message);

// What --list writes: the paths of the regular files, and the special
// entries it refuses to list.
class Listing {
 public:
  virtual ~Listing() = default;
  virtual void Path(const std::string& printedPath, fs::EntryType type) = 0;
  // Ends the listing; whether every entry was listed.
  virtual bool End() = 0;
};

// Text: each file's path on out; each special entry on err, as
// "sealwright-verify: not listed: PATH: symbolic link".
std::unique_ptr<Listing> TextListing(Sink& out, Sink& err);

// JSON Lines: {"path":"signed/a.audit"} per file,
// {"path":"signed/l","special":"symbolic link"} per special entry, then
// {"summary":{"files":1,"special":1},"passed":false}.
std::unique_ptr<Listing> JsonListing(Sink& out);

}  // namespace gate

#endif  // SEALWRIGHT_CMD_SEALWRIGHT_VERIFY_REPORT_H_
