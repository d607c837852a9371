// The output directory is walked from descriptors: each element is looked
// up in the directory held open before it, so nothing put at a name the
// walk has passed changes where it ends, and each directory made is made
// in the directory that was checked. Every write of the run is then made
// from the descriptor it ends with (see WriteOptions::dir): a directory
// swapped for another, or for a link, after start-up sends no file
// elsewhere.
//
// The messages are those of making each missing prefix of the name in turn
// and letting the system follow the links: a link that names nothing, or
// nothing that can be reached, is "file exists", as making a directory at
// the link's own name says; a file in the way is "not a directory".
#include "fs/output_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "file_system.h"
#include "link_walk.h"
#include "util/syserr.h"

namespace fs {
namespace {

using util::Error;
using util::Result;

// One element still to walk.
struct Step {
  std::string element;
  // The part of the name given that ends with this element, or with the
  // link this element's target came from: what the messages name.
  std::string prefix;
  // An element of the name given, which may be made; not one of a link's
  // target.
  bool own;
};

// The elements of dir, the next one to walk at the back.
std::vector<Step> stepsLastFirst(const std::string& dir) {
  std::vector<Step> steps;
  size_t start = 0;
  while (start <= dir.size()) {
    size_t slash = dir.find('/', start);
    if (slash == std::string::npos) slash = dir.size();
    std::string element = dir.substr(start, slash - start);
    if (!element.empty() && element != ".") steps.push_back({element, dir.substr(0, slash), true});
    start = slash + 1;
  }
  return {steps.rbegin(), steps.rend()};
}

Error creating(const std::string& prefix, int err) {
  return Error::Wrap("error creating dir", util::SysError("mkdir", prefix, err));
}

}  // namespace

Result<OutputDirectory> OutputDirectory::Prepare(const std::string& dir) {
  static const int most = SymlinkLimit();
  // Opening a directory may fail where another attempt succeeds: a name
  // swapped between the look and the open is looked at again, this often.
  constexpr int kAttempts = 100;
  Result<util::UniqueFd> cur = OpenDirectory(AT_FDCWD, !dir.empty() && dir[0] == '/' ? "/" : ".");
  if (!cur.ok()) return creating(dir, cur.error().errnum());
  std::vector<Step> pending = stepsLastFirst(dir);
  int links = 0, attempts = 0;
  while (!pending.empty()) {
    const Step step = pending.back();
    pending.pop_back();
    // A link's target ended here, and what it named is a file: the
    // directory named by the prefix is that file.
    const bool linkEnds = !step.own && (pending.empty() || pending.back().own);
    if (step.element == "..") {
      Result<util::UniqueFd> up = OpenDirectory(cur->get(), "..");
      if (!up.ok()) return creating(step.prefix, step.own ? up.error().errnum() : EEXIST);
      cur = std::move(up);
      continue;
    }
    struct stat st;
    if (::fstatat(cur->get(), step.element.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int err = errno;
      // A link's target that is not there is not made.
      if (!step.own) return creating(step.prefix, EEXIST);
      if (err != ENOENT) return creating(step.prefix, err);
      if (::mkdirat(cur->get(), step.element.c_str(), 0755) != 0 && errno != EEXIST) {
        return creating(step.prefix, errno);
      }
      // Made, or made by another meanwhile: looked at like any other.
      if (++attempts > kAttempts) return creating(step.prefix, EEXIST);
      pending.push_back(step);
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      struct stat dirSt;
      if (::fstat(cur->get(), &dirSt) != 0) return creating(step.prefix, errno);
      Result<LinkTarget> link = ReadLink(cur->get(), step.element);
      if (!MayFollow(FollowRule::Write, st.st_uid, dirSt) ||
          (link.ok() && !MayFollow(FollowRule::Write, link->owner, dirSt))) {
        return OutputDirectory(util::UniqueFd());
      }
      if (!link.ok() || link->target.empty() || ++links > most) {
        return creating(step.prefix, EEXIST);
      }
      const std::string& target = link->target;
      if (target[0] == '/') {
        Result<util::UniqueFd> root = OpenDirectory(AT_FDCWD, "/");
        if (!root.ok()) return creating(step.prefix, EEXIST);
        cur = std::move(root);
      }
      std::vector<Step> inner = stepsLastFirst(target);
      for (Step& s : inner) {
        s.prefix = step.prefix;
        s.own = false;
        pending.push_back(std::move(s));
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      if (pending.empty() && (step.own || linkEnds)) {
        // A name with a final "/" cannot be looked at through a file: the
        // directory is made then, and its making fails.
        if (step.prefix.size() < dir.size()) return creating(step.prefix, EEXIST);
        return Error::New("output is not a directory: " + dir);
      }
      return creating(step.prefix, step.own || linkEnds ? ENOTDIR : EEXIST);
    }
    Result<util::UniqueFd> next = OpenDirectory(cur->get(), step.element);
    if (!next.ok()) {
      const int err = next.error().errnum();
      // Swapped since the look: look again.
      if ((err == ELOOP || err == ENOTDIR) && ++attempts <= kAttempts) {
        pending.push_back(step);
        continue;
      }
      return creating(step.prefix, step.own ? err : EEXIST);
    }
    cur = std::move(next);
  }
  return OutputDirectory(*std::move(cur));
}

}  // namespace fs
