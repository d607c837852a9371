#include "manifest/state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "fs/atomic_write.h"
#include "manifest/format.h"
#include "util/syserr.h"
#include "util/unique_fd.h"

namespace manifest {
namespace {

// A state of more than this is no state this tool wrote.
constexpr size_t kMaxStateSize = size_t{16} << 20;

util::Error lineError(size_t number, const std::string& reason) {
  return util::Error::New("line " + std::to_string(number) + ": " + reason);
}

// Why the file whose status is st may not hold this user's state or its
// lock; empty when it may. Its numbers decide which releases pass, so it
// must be a regular file of this user's: another user's, planted before
// the first run or reached through their link, could hold every release
// below a sequence of theirs, or hold none back at all. A FIFO is not
// waited on, since a gate that hangs on its state holds every other gate.
std::string unfitState(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (st.st_uid != ::geteuid()) return "owned by another user";
  return "";
}

// The state file's bytes; nothing (and no error) when there is no file.
util::Error readState(const std::string& path, std::optional<std::string>* text) {
  const util::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return {};
    return util::SysError("open", path, errno);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return util::SysError("stat", path, errno);
  if (std::string why = unfitState(st); !why.empty()) return util::Error::OnPath("open", path, why);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return util::SysError("read", path, errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxStateSize) return util::SysError("read", path, EFBIG);
  }
  *text = std::move(bytes);
  return {};
}

}  // namespace

util::Result<std::map<std::string, uint64_t>> ParseState(std::string_view text) {
  std::map<std::string, uint64_t> sequences;
  size_t number = 0;
  std::string previous;
  for (size_t start = 0; start < text.size();) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return lineError(number, "no line feed at the end");
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (number == 1) {
      if (line != kStateHeader) return lineError(1, "expected 'sealwright-state 1'");
      continue;
    }
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return lineError(number, "expected '<name> <sequence>'");
    std::string name(line.substr(0, space));
    if (!IsValidName(name)) return lineError(number, "name must be 1 to 64 of A-Za-z0-9._-");
    std::optional<uint64_t> sequence = ParseSequence(line.substr(space + 1));
    if (!sequence) {
      return lineError(number, "sequence must be a decimal integer from 0 to 9223372036854775807");
    }
    if (!sequences.empty() && name <= previous) {
      return lineError(number, name == previous ? "duplicate name" : "names out of byte order");
    }
    sequences.emplace(name, *sequence);
    previous = std::move(name);
  }
  if (number == 0) return util::Error::New("empty, expected 'sealwright-state 1'");
  return sequences;
}

std::string FormatState(const std::map<std::string, uint64_t>& sequences) {
  std::string text(kStateHeader);
  text += '\n';
  for (const auto& [name, sequence] : sequences) {
    text += name + " " + std::to_string(sequence) + "\n";
  }
  return text;
}

util::Result<StateFile> StateFile::Open(const std::string& path) {
  // Not through a link, and not another user's file: whoever could plant
  // either could hold every gate, or point the lock elsewhere. The state
  // itself is judged on the file opened, wherever a link led.
  const std::string lockPath = path + ".lock";
  util::UniqueFd lock(::open(
      lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  if (!lock) return util::SysError("open", lockPath, errno);
  const int fd = lock.get();
  StateFile state(path, std::move(lock));
  struct stat st;
  if (::fstat(fd, &st) != 0) return util::SysError("stat", lockPath, errno);
  if (std::string why = unfitState(st); !why.empty()) {
    return util::Error::OnPath("open", lockPath, why);
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return util::SysError("lock", lockPath, errno);
  }
  std::optional<std::string> text;
  if (util::Error err = readState(path, &text)) return err;
  if (text) {
    util::Result<std::map<std::string, uint64_t>> sequences = ParseState(*text);
    if (!sequences.ok()) return util::Error::Wrap(path, sequences.error());
    state.sequences_ = *std::move(sequences);
  } else {
    // Made at the first Save, also when nothing else changes, so that a
    // state file named wrongly shows at once.
    state.changed_ = true;
  }
  return state;
}

std::optional<uint64_t> StateFile::Last(const std::string& name) const {
  auto it = sequences_.find(name);
  if (it == sequences_.end()) return std::nullopt;
  return it->second;
}

void StateFile::Accept(const std::string& name, uint64_t sequence) {
  auto [it, added] = sequences_.try_emplace(name, sequence);
  if (added || it->second < sequence) {
    it->second = sequence;
    changed_ = true;
  }
}

util::Error StateFile::Save() {
  if (!changed_) return {};
  if (util::Error err = fs::WriteWholeFile(path_, FormatState(sequences_), "")) return err;
  changed_ = false;
  return {};
}

}  // namespace manifest
