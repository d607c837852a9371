#include "manifest/digest_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string_view>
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

// Bytes read and the digest being made of them, for the entry at index.
struct Slot {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(kFirstSlotSize);
  size_t used = 0;
  bool pending = false;  // a digest was started and not yet given to its entry
  bool digested = false;
  std::string digest;  // made on the helper; the entry's once finished
  size_t index = 0;
  std::string path;  // as shown, for the error
  // Last, so that it goes first, waiting for its digest: the bytes it
  // reads and the digest and flag it writes are gone only after it.
  util::HelperThread::Job job;

  // Waits for the digest in hand and gives it to its entry; its failure.
  util::Error Finish(std::vector<Entry>& entries) {
    if (!pending) return {};
    job.Wait();
    pending = false;
    if (!digested) return util::Error::New(path + ": SHA-256 failed");
    entries[index].sha256 = std::move(digest);
    return {};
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

// A byte at a time: find_first_of looks for each byte of the name in the
// set of two, a call per byte.
bool hasLineBreak(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; });
}

util::Error refused(const std::string& path, mode_t mode) {
  std::string kind = kindOf(mode);
  if (kind == "not a regular file") return util::Error::New(path + ": " + kind);
  return util::Error::New(path + ": " + kind + ", not a regular file");
}

// The entries come out in the manifest's order as the tree is walked, with
// no sort of the whole list: each directory's names are put in order before
// any of them is visited. That order is the byte order of the printed paths
// because printing a path prints each of its names apart: every byte that
// printing changes is below 0x80 or starts a UTF-8 sequence that a "/"
// would end, and no escape holds a "/". The one exception is a leading "#",
// escaped only at the start of the whole path, so names of the tree itself
// are printed as whole paths and the others as names. Everything below a
// directory then shares its printed name and a "/", and no other name in
// its directory starts so: a directory sorts among its siblings by its
// printed name with the "/" after it.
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
    if (util::Error err = walk(util::UniqueFd(fd), "", "")) return err;
    for (Slot& slot : slots_) {
      if (util::Error err = slot.Finish(entries_)) return err;
    }
    return std::move(entries_);
  }

 private:
  // One name of a directory: its printed form, with a "/" after a
  // directory's (the key it sorts by), and what it is.
  struct Child {
    std::string name;
    std::string key;
    mode_t mode = 0;
  };

  std::string shown(const std::string& relative) const { return util::JoinPath(dir_, relative); }

  // Digests every kept file below the directory open on dir, which is
  // relative (empty for the tree itself) below the tree and printed as
  // printed.
  util::Error walk(util::UniqueFd dir, const std::string& relative, const std::string& printed) {
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) return util::SysError("stat", shown(relative), errno);
    // Without links no directory can be reached twice, but a bind mount
    // may still show one inside itself.
    if (!visited_.insert({st.st_dev, st.st_ino}).second) {
      return util::SysError("open", shown(relative), ELOOP);
    }
    const std::string prefix = relative.empty() ? "" : relative + "/";
    std::vector<Child> children;
    if (util::Error err = list(dir.get(), relative, prefix, &children)) return err;
    // Sorted by address, so that no name is copied as it moves.
    std::vector<const Child*> order;
    order.reserve(children.size());
    for (const Child& child : children) order.push_back(&child);
    std::sort(order.begin(), order.end(),
              [](const Child* a, const Child* b) { return a->key < b->key; });
    const std::string printedPrefix = printed.empty() ? "" : printed + "/";
    std::string path;  // one for the whole directory, reused for each name
    for (const Child* it : order) {
      const Child& child = *it;
      path.assign(prefix).append(child.name);
      if (S_ISDIR(child.mode)) {
        int fd = ::openat(dir.get(), child.name.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return util::SysError("open", shown(path), errno);
        std::string printedPath = printedPrefix + child.key;
        printedPath.pop_back();  // the "/" it sorted by
        if (util::Error err = walk(util::UniqueFd(fd), path, printedPath)) return err;
        continue;
      }
      if (!filter_.Keeps(path)) continue;
      if (!S_ISREG(child.mode)) return refused(shown(path), child.mode);
      if (util::Error err = digestFile(dir.get(), child.name, path, printedPrefix + child.key)) {
        return err;
      }
    }
    return {};
  }

  // The names of the directory open on dirFd, relative below the tree
  // (prefix: the same with a "/" after it, empty for the tree itself),
  // with their keys and what each is: the listing's type where it gives
  // one for a regular file, else a look at the name. What is opened later
  // is checked whatever this said.
  util::Error list(int dirFd, const std::string& relative, const std::string& prefix,
                   std::vector<Child>* children) {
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
      Child child;
      child.name = name;
      child.mode = entry->d_type == DT_REG ? S_IFREG : 0;
      children->push_back(std::move(child));
    }
    ::closedir(stream);
    if (err != 0) return util::SysError("readdir", shown(relative), err);
    for (Child& child : *children) {
      if (hasLineBreak(child.name)) {
        return util::Error::New(shown(prefix + child.name) + ": CR or LF in the name");
      }
      if (child.mode == 0) {
        struct stat st;
        if (::fstatat(dirFd, child.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return util::SysError("stat", shown(prefix + child.name), errno);
        }
        child.mode = st.st_mode;
      }
      child.key = relative.empty() ? util::PrintablePath(child.name)
                                   : util::EscapeControls(child.name, util::kPathRules);
      if (S_ISDIR(child.mode)) child.key += '/';
    }
    return {};
  }

  // Digests the file name in the directory open on dirFd, relative path
  // below the tree, into a new entry printed as printed.
  util::Error digestFile(int dirFd, const std::string& name, const std::string& path,
                         std::string printed) {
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
    if (util::Error err = slot.Finish(entries_)) return err;
    bool whole = false;
    if (util::Error err = readAtMost(fd, path, &slot, &whole)) return err;
    entries_.push_back({std::move(printed), {}});
    std::string* digest = &entries_.back().sha256;
    if (!whole) return streamRest(fd, path, slot, digest);
    if (slot.used < kDigestApartFrom) {
      if (!sha256Of(ctx_.get(), slot.bytes.data(), slot.used, digest)) return failed(path);
      return {};
    }
    slot.path = shown(path);
    slot.index = entries_.size() - 1;
    slot.job = util::HelperThread::Shared().Start([this, &slot] {
      slot.digested = sha256Of(helperCtx_.get(), slot.bytes.data(), slot.used, &slot.digest);
    });
    slot.pending = true;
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
  // Touched by this thread only: a digest made on the helper waits in its
  // slot until the slot is finished.
  std::vector<Entry> entries_;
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
