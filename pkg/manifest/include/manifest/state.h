// The gate's state: the sequence it last accepted for each release name,
// kept in a file that gates may share, so that no older release passes
// once a newer one did.
//
//   sealwright-state 1
//   <name> <sequence>
//   ...
//
// One line per name, in byte order of the names.
#ifndef SEALWRIGHT_PKG_MANIFEST_STATE_H_
#define SEALWRIGHT_PKG_MANIFEST_STATE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "util/error.h"
#include "util/result.h"
#include "util/unique_fd.h"

namespace manifest {

inline constexpr std::string_view kStateHeader = "sealwright-state 1";

// The names and their sequences, from a state file's text; the error says
// at which line it is out of the format ("line 3: ..."). An empty text is
// such an error too: a state cut short must never read as no state.
util::Result<std::map<std::string, uint64_t>> ParseState(std::string_view text);

// The text of a state file holding sequences.
std::string FormatState(const std::map<std::string, uint64_t>& sequences);

// A state file, read and held under an exclusive lock from Open until it
// is destroyed, so that gates sharing it wait for one another and no
// update is lost. The lock is taken on "<path>.lock", made where missing,
// since the state file itself is replaced whole at every update.
class StateFile {
 public:
  // Moving keeps the lock; destroying the last holder releases it.
  StateFile(StateFile&& other) noexcept = default;
  StateFile& operator=(StateFile&&) = delete;
  StateFile(const StateFile&) = delete;

  // Locks and reads the state at path; a missing file is an empty state
  // that Save creates. A lock file that is no regular file of this user,
  // a state file that cannot be read or is out of the format fails.
  static util::Result<StateFile> Open(const std::string& path);

  // The sequence last accepted for name; nothing when there is none.
  std::optional<uint64_t> Last(const std::string& name) const;

  // Records sequence for name, unless a larger one is recorded.
  void Accept(const std::string& name, uint64_t sequence);

  // Writes the state with the safe write, when Accept changed it.
  util::Error Save();

 private:
  StateFile(std::string path, util::UniqueFd lock)
      : path_(std::move(path)), lock_(std::move(lock)) {}

  std::string path_;
  util::UniqueFd lock_;  // flock(2)ed; closing it releases the lock
  std::map<std::string, uint64_t> sequences_;
  bool changed_ = false;
};

}  // namespace manifest

#endif  // SEALWRIGHT_PKG_MANIFEST_STATE_H_
