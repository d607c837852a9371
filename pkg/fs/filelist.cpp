#include "fs/filelist.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <new>
#include <string_view>

#include "fs/leftover.h"
#include "list_dir.h"
#include "util/path.h"
#include "util/syserr.h"

namespace fs {

namespace {

// A directory listed during the walk, linked to the directory it was found in.
struct ListedDir {
  dev_t device;
  ino_t inode;
  size_t parent;  // index into the listed directories, or kNone
};

constexpr size_t kNone = static_cast<size_t>(-1);

// Whether the directory st, found in the listed directory at, is that
// directory or one of those above it on the walk.
bool isOwnAncestor(const std::vector<ListedDir>& listed, size_t at, const struct stat& st) {
  for (; at != kNone; at = listed[at].parent) {
    if (listed[at].device == st.st_dev && listed[at].inode == st.st_ino) return true;
  }
  return false;
}

}  // namespace

util::Result<FileList> FileList::Gather(const std::vector<std::string>& paths) {
  FileList list;
  if (util::Error err = list.FindFiles(paths)) return err;
  return list;
}

util::Error FileList::FindFiles(const std::vector<std::string>& paths) {
  // Links that join up again without a loop (two at each level to the
  // next) list twice as many paths per level; running out of memory on
  // such a walk, or any other, is a failure of the walk like the others.
  try {
    return walk(paths);
  } catch (const std::bad_alloc&) {
    // What the walk had pending goes now: reporting the failure needs some
    // memory too.
    std::vector<std::string>().swap(sources_);
    return util::Error::New(util::Reason(ENOMEM));
  }
}

util::Error FileList::walk(const std::vector<std::string>& paths) {
  sources_ = paths;
  // foundIn[i] is the listed directory in which sources_[i] was found, and
  // status[i] what the listing's status call on it gave; the paths given
  // have neither and are looked at by their whole name.
  std::vector<size_t> foundIn(sources_.size(), kNone);
  std::vector<EntryStatus> status(sources_.size());
  std::vector<ListedDir> listed;
  std::vector<ListedEntry> entries;

  for (size_t i = 0; i < sources_.size(); ++i) {
    struct stat st {};
    if (foundIn[i] == kNone) {
      if (stat(sources_[i].c_str(), &st) != 0) return util::SysError("stat", sources_[i], errno);
    } else if (status[i].error != 0) {
      return util::SysError("stat", sources_[i], status[i].error);
    } else {
      st.st_mode = status[i].mode;
      st.st_dev = status[i].device;
      st.st_ino = status[i].inode;
    }
    if (S_ISREG(st.st_mode)) {
      Add(sources_[i]);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) return util::Error::New("unknown item: " + sources_[i]);
    // A copy: appending to sources_ below may move its texts.
    const std::string path = sources_[i];

    // A symbolic link back up the tree would otherwise be followed again at
    // every level, each link doubling the pending list; end the walk the way
    // the system refuses a path that loops.
    if (isOwnAncestor(listed, foundIn[i], st)) return util::SysError("stat", path, ELOOP);
    if (util::Error err = ListDir(path, &entries)) return err;
    listed.push_back({st.st_dev, st.st_ino, foundIn[i]});
    for (const ListedEntry& entry : entries) {
      // The write path's own files are no inputs: signing a copy of old
      // content or an unfinished temporary file would ship it.
      if (fs::LeftoverKind(entry.name) != fs::Leftover::None) {
        leftovers_.push_back(util::JoinPath(path, entry.name));
        continue;
      }
      sources_.push_back(util::JoinPath(path, entry.name));
      foundIn.push_back(listed.size() - 1);
      status.push_back(entry.status);
    }
  }
  return {};
}

void FileList::Add(std::string&& path) {
  const size_t hash = std::hash<std::string_view>()(path);
  // At most half full, so that probes stay short.
  if (2 * (files_.size() + 1) > index_.size()) growIndex();
  const size_t mask = index_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = index_[at];
    if (slot.file == 0) {
      // The path first: should that take the last memory, the index still
      // names only files that are there.
      files_.push_back(std::move(path));
      slot = {hash, files_.size()};
      return;
    }
    if (slot.hash == hash && files_[slot.file - 1] == path) return;
  }
}

void FileList::growIndex() {
  std::vector<Slot> bigger(index_.empty() ? 64 : 2 * index_.size());
  const size_t mask = bigger.size() - 1;
  for (const Slot& slot : index_) {
    if (slot.file == 0) continue;
    size_t at = slot.hash & mask;
    while (bigger[at].file != 0) at = (at + 1) & mask;
    bigger[at] = slot;
  }
  index_ = std::move(bigger);
}

}  // namespace fs
