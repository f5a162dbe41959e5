#include "platform/linux/NoReplaceRename.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/FolderListing.h"
#include "platform/linux/SystemErrors.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr std::size_t kDirentBufferSize = 64 * 1024;

}  // namespace

Status NoReplaceRename::Move(int dirFd, const std::string& name, const std::string& newName,
                             bool volumeIgnoresCase) {
  // Such a volume may not even show the two names as one entry (an SMB mount can give each
  // spelling its own inode number), so the change of case is not left to be detected.
  if (volumeIgnoresCase && SameIgnoringCase(name, newName)) {
    return MoveThroughTemporary(dirFd, name, newName);
  }
  Status moved = MoveNoReplace(dirFd, name, newName);
  if (moved.code == EEXIST && IgnoresCaseFor(dirFd, name, newName)) {
    moved = MoveThroughTemporary(dirFd, name, newName);
  }
  return moved;
}

Status NoReplaceRename::MoveNoReplace(int dirFd, const std::string& from, const std::string& to) {
  if (calls_.RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Success();
  }
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    return MoveWithoutFlag(dirFd, from, to);
  }
  return FailureFor(error);
}

// For file systems that refuse RENAME_NOREPLACE: a file gets its new name as a second hard
// link before the old one goes; a folder's new name is reserved by an empty folder, which the
// rename then replaces. Either way an existing entry makes the first step fail.
Status NoReplaceRename::MoveWithoutFlag(int dirFd, const std::string& from, const std::string& to) {
  struct stat st {};
  if (calls_.FStatAt(dirFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailureFor(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    if (calls_.MkdirAt(dirFd, to.c_str(), S_IRWXU) != 0) return FailureFor(errno);
    if (calls_.RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
      const int error = errno;
      calls_.UnlinkAt(dirFd, to.c_str(), AT_REMOVEDIR);
      return FailureFor(error);
    }
    return Status::Success();
  }
  if (calls_.LinkAt(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return FailureFor(errno);
  if (calls_.UnlinkAt(dirFd, from.c_str(), 0) != 0) {
    const int error = errno;
    calls_.UnlinkAt(dirFd, to.c_str(), 0);
    return FailureFor(error);
  }
  return Status::Success();
}

// Whether `newName` collided only because the file system ignores letter case: it leads to
// the very entry being renamed, and no entry bears exactly its bytes.
bool NoReplaceRename::IgnoresCaseFor(int dirFd, const std::string& name,
                                     const std::string& newName) {
  struct stat source {};
  struct stat target {};
  if (calls_.FStatAt(dirFd, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (calls_.FStatAt(dirFd, newName.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (source.st_dev != target.st_dev || source.st_ino != target.st_ino) return false;
  return !HoldsExactName(dirFd, newName);
}

bool NoReplaceRename::HoldsExactName(int dirFd, const std::string& name) {
  const int fd = calls_.OpenAt(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // cannot tell: assume a real collision
  direntBuffer_.resize(kDirentBufferSize);
  bool found = false;
  for (long filled; !found && (filled = calls_.GetDents64(fd, direntBuffer_.data(),
                                                          direntBuffer_.size())) > 0;) {
    ForEachDirent(direntBuffer_.data(), filled,
                  [&](std::string_view entry, unsigned char) { found = found || entry == name; });
  }
  calls_.Close(fd);
  return found;
}

// A case-only rename on a file system that ignores case: through a unique temporary name of
// the same folder, each step never replacing, the first undone when the second fails.
Status NoReplaceRename::MoveThroughTemporary(int dirFd, const std::string& name,
                                             const std::string& newName) {
  std::string temporary;
  Status parked = FailureFor(EEXIST);
  for (int attempt = 0; attempt < 100 && parked.code == EEXIST; ++attempt) {
    temporary = ".quindova-rename-" + std::to_string(calls_.ProcessId()) + "-" +
                std::to_string(++temporaryCounter_);
    parked = MoveNoReplace(dirFd, name, temporary);
  }
  if (!parked.ok()) return parked;
  Status moved = MoveNoReplace(dirFd, temporary, newName);
  if (!moved.ok() && !MoveNoReplace(dirFd, temporary, name).ok()) {
    moved.reason += " (the entry is left as " + temporary + ")";
  }
  return moved;
}

}  // namespace quindova::platform::linux_fs
