#include "manifest/digest_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <iterator>
#include <memory>
#include <set>
#include <utility>

#include "util/helper_thread.h"
#include "util/path.h"
#include "util/printable.h"
#include "util/syserr.h"
#include "util/unique_fd.h"

namespace manifest {
namespace {

// Every name below the tree is opened from its directory's descriptor,
// with O_NOFOLLOW, and what was opened is checked with fstat: a name
// swapped for a link or a FIFO between the look and the open is caught on
// the file itself, and nothing outside the tree is ever read.

// A file is read whole into one of a few slots taken in turn, and the
// slot's digest made on the helper thread while the next files are read
// into the others: with several in hand, a short stall of either side
// costs the other no wait. A file larger than a slot may grow is digested
// here as it is read, and a file smaller than kDigestApartFrom at once,
// since handing it over would cost more than its digest.
constexpr size_t kSlots = 8;
constexpr size_t kFirstSlotSize = size_t{64} * 1024;
constexpr size_t kWholeLimit = size_t{1024} * 1024;
constexpr size_t kDigestApartFrom = size_t{8} * 1024;

// Bytes read and the digest being made of them.
struct Slot {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kFirstSlotSize);
  size_t used = 0;
  util::HelperThread::Job job;
  bool digested = true;
  std::string path;  // as shown, for the error

  // Waits for the digest in hand; its failure.
  util::Error Finish() {
    job.Wait();
    if (digested) return {};
    digested = true;
    return util::Error::New(path + ": SHA-256 failed");
  }
};

struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct MdFree {
  void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};

const char* kindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "symbolic link";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "device";
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return "socket";
  return "not a regular file";
}

util::Error refused(const std::string& path, mode_t mode) {
  std::string kind = kindOf(mode);
  if (kind == "not a regular file") return util::Error::New(path + ": " + kind);
  return util::Error::New(path + ": " + kind + ", not a regular file");
}

class TreeDigester {
 public:
  TreeDigester(std::string dir, const fs::Patterns& filter)
      : dir_(std::move(dir)), filter_(filter) {}

  util::Result<std::vector<Entry>> Run() {
    ctx_.reset(EVP_MD_CTX_new());
    helperCtx_.reset(EVP_MD_CTX_new());
    // Fetched once: an implicit fetch at every file would cost more than
    // hashing a small one.
    md_.reset(EVP_MD_fetch(nullptr, "SHA2-256", nullptr));
    if (!ctx_ || !helperCtx_ || !md_) return util::Error::New("cannot make a SHA-256 context");
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return util::SysError("open", dir_, errno);
    if (util::Error err = walk(util::UniqueFd(fd), "")) return err;
    for (Slot& slot : slots_) {
      if (util::Error err = slot.Finish()) return err;
    }
    std::vector<Entry> entries(std::make_move_iterator(entries_.begin()),
                               std::make_move_iterator(entries_.end()));
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return entries;
  }

 private:
  std::string shown(const std::string& relative) const { return util::JoinPath(dir_, relative); }

  // Digests every kept file below the directory open on dir, which is
  // relative (empty for the tree itself) below the tree.
  util::Error walk(util::UniqueFd dir, const std::string& relative) {
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) return util::SysError("stat", shown(relative), errno);
    // Without links no directory can be reached twice, but a bind mount
    // may still show one inside itself.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) {
      return util::SysError("open", shown(relative), ELOOP);
    }
    std::vector<std::string> names;
    std::vector<unsigned char> types;
    if (util::Error err = list(dir.get(), relative, &names, &types)) return err;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string& name = names[i];
      std::string path = relative;
      if (!path.empty()) path += '/';
      path += name;
      if (name.find_first_of("\r\n") != std::string::npos) {
        return util::Error::New(shown(path) + ": CR or LF in the name");
      }
      // The listing's type spares a look at each regular file; what is
      // opened is checked whatever the listing said.
      struct stat entry {};
      if (types[i] == DT_REG) {
        entry.st_mode = S_IFREG;
      } else if (::fstatat(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        return util::SysError("stat", shown(path), errno);
      }
      if (S_ISDIR(entry.st_mode)) {
        int fd = ::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return util::SysError("open", shown(path), errno);
        if (util::Error err = walk(util::UniqueFd(fd), path)) return err;
        continue;
      }
      if (!filter_.Keeps(path)) continue;
      if (!S_ISREG(entry.st_mode)) return refused(shown(path), entry.st_mode);
      if (util::Error err = digestFile(dir.get(), name, path)) return err;
    }
    return {};
  }

  // The names of the directory open on dirFd and the types its listing
  // gives them (DT_UNKNOWN where it gives none).
  util::Error list(int dirFd, const std::string& relative, std::vector<std::string>* names,
                   std::vector<unsigned char>* types) {
    // fdopendir takes the descriptor it is given; a copy leaves ours open.
    util::UniqueFd copy(::dup(dirFd));
    if (!copy) return util::SysError("open", shown(relative), errno);
    DIR* stream = ::fdopendir(copy.get());
    if (stream == nullptr) return util::SysError("open", shown(relative), errno);
    (void)copy.release();  // the stream's now, closed with it
    int err = 0;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        err = errno;
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names->emplace_back(name);
      types->push_back(entry->d_type);
    }
    ::closedir(stream);
    if (err != 0) return util::SysError("readdir", shown(relative), err);
    return {};
  }

  util::Error digestFile(int dirFd, const std::string& name, const std::string& path) {
    // O_NONBLOCK: a FIFO swapped in after the look must not hold the open.
    int fd =
        ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ELOOP) return refused(shown(path), S_IFLNK);
      return util::SysError("open", shown(path), errno);
    }
    const util::UniqueFd file(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0) return util::SysError("stat", shown(path), errno);
    // A link or a FIFO swapped in after the listing is caught here, on the
    // file itself; another regular file swapped in is simply what is read.
    if (!S_ISREG(st.st_mode)) return refused(shown(path), st.st_mode);

    // The slot used kSlots files ago is free once its digest is made.
    Slot& slot = slots_[nextSlot_];
    nextSlot_ = (nextSlot_ + 1) % kSlots;
    if (util::Error err = slot.Finish()) return err;
    bool whole = false;
    if (util::Error err = readAtMost(fd, path, &slot, &whole)) return err;
    entries_.push_back({util::PrintablePath(path), {}});
    std::string* digest = &entries_.back().sha256;
    if (!whole) return streamRest(fd, path, slot, digest);
    if (slot.used < kDigestApartFrom) {
      if (!sha256Of(ctx_.get(), slot.bytes.data(), slot.used, digest)) return failed(path);
      return {};
    }
    slot.path = shown(path);
    slot.job = util::HelperThread::Shared().Start([this, &slot, digest] {
      slot.digested = sha256Of(helperCtx_.get(), slot.bytes.data(), slot.used, digest);
    });
    return {};
  }

  util::Error failed(const std::string& path) const {
    return util::Error::New(shown(path) + ": SHA-256 failed");
  }

  // Reads fd into slot from its start, up to kWholeLimit bytes; whole
  // tells whether that was all of it.
  util::Error readAtMost(int fd, const std::string& path, Slot* slot, bool* whole) const {
    slot->used = 0;
    for (;;) {
      if (slot->used == slot->bytes.size()) {
        if (slot->bytes.size() >= kWholeLimit) return {};
        slot->bytes.resize(std::min(kWholeLimit, slot->bytes.size() * 2));
      }
      ssize_t n = ::read(fd, slot->bytes.data() + slot->used, slot->bytes.size() - slot->used);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return util::SysError("read", shown(path), errno);
      if (n == 0) break;
      slot->used += static_cast<size_t>(n);
    }
    *whole = true;
    return {};
  }

  // Digests a file larger than a slot may grow here and now: what the slot
  // holds, then the rest as it is read.
  util::Error streamRest(int fd, const std::string& path, Slot& slot, std::string* digest) {
    if (EVP_DigestInit_ex2(ctx_.get(), md_.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx_.get(), slot.bytes.data(), slot.used) != 1) {
      return failed(path);
    }
    for (;;) {
      ssize_t n = ::read(fd, slot.bytes.data(), slot.bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return util::SysError("read", shown(path), errno);
      if (n == 0) break;
      if (EVP_DigestUpdate(ctx_.get(), slot.bytes.data(), static_cast<size_t>(n)) != 1) {
        return failed(path);
      }
    }
    digest->assign(kDigestSize, '\0');
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), reinterpret_cast<unsigned char*>(digest->data()), &size) !=
            1 ||
        size != kDigestSize) {
      return failed(path);
    }
    return {};
  }

  // The SHA-256 of size bytes at data into *digest through ctx; false when
  // the library fails. Each thread has a context of its own (ctx_ here,
  // helperCtx_ on the helper, whose jobs run one at a time); md_ is only
  // read.
  bool sha256Of(EVP_MD_CTX* ctx, const unsigned char* data, size_t size,
                std::string* digest) const {
    digest->assign(kDigestSize, '\0');
    unsigned int made = 0;
    return EVP_DigestInit_ex2(ctx, md_.get(), nullptr) == 1 &&
           EVP_DigestUpdate(ctx, data, size) == 1 &&
           EVP_DigestFinal_ex(ctx, reinterpret_cast<unsigned char*>(digest->data()), &made) == 1 &&
           made == kDigestSize;
  }

  std::string dir_;
  const fs::Patterns& filter_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx_;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> helperCtx_;
  std::unique_ptr<EVP_MD, MdFree> md_;
  std::set<std::pair<dev_t, ino_t>> visited_;
  // Stays where it is as it grows: a digest made on the helper goes
  // straight into its entry.
  std::deque<Entry> entries_;
  size_t nextSlot_ = 0;
  // Last, so that they go first, waiting for their digests: nothing a
  // digest is written into is gone before it.
  Slot slots_[kSlots];
};

}  // namespace

util::Result<std::vector<Entry>> DigestTree(const std::string& dir, const fs::Patterns& filter) {
  return TreeDigester(dir, filter).Run();
}

}  // namespace manifest
