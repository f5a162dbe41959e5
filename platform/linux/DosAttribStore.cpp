#include "platform/linux/DosAttribStore.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/DosAttrib.h"
#include "platform/linux/SystemErrors.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr std::size_t kDosAttribMaxSize = 1024;
constexpr std::uint32_t kFlagsFromDosAttrib = kHidden | kSystem | kArchive;
constexpr std::uint32_t kNotNormal =
    kReadOnly | kHidden | kSystem | kDirectory | kArchive | kReparsePoint;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kReadBits = S_IRUSR | S_IRGRP | S_IROTH;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

}  // namespace

std::uint32_t DosAttribStore::ReadWord(const EntryAt& entry, ListedFacts& facts) {
  struct stat st {};
  bool haveMode = false;
  unsigned char type = facts.type;
  // A regular file's read only comes from its permission bits, so it needs its mode; other
  // entries need a stat only when the listing did not tell their type.
  if (type == DT_REG || type == DT_UNKNOWN) {
    haveMode = calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (haveMode) type = TypeFromMode(st.st_mode);
  }
  facts.type = type;
  facts.haveMode = haveMode && type == DT_REG;
  facts.mode = st.st_mode & 07777;
  facts.shared = haveMode && !S_ISDIR(st.st_mode) && st.st_nlink > 1;

  std::uint32_t word = 0;
  if (type == DT_LNK) {
    word = LinkWord(calls_, entry);
  } else if (type == DT_DIR) {
    word = kDirectory;
    if (auto stored = ReadDosAttrib(entry)) word |= *stored & (kFlagsFromDosAttrib | kReadOnly);
  } else {
    if (type == DT_REG) {
      if (auto stored = ReadDosAttrib(entry)) {
        word |= *stored & kFlagsFromDosAttrib;
      } else {
        word |= kArchive;
      }
    } else {
      word |= kArchive;
    }
    if (type == DT_REG && haveMode && (st.st_mode & kWriteBits) == 0) word |= kReadOnly;
  }

  if (entry.name[0] == '.' && !IsDotEntry(entry.name)) word |= kHidden;
  if ((word & kNotNormal) == 0) word |= kNormal;
  return word;
}

std::uint32_t DosAttribStore::WordWithFlags(std::string_view name, std::uint32_t listed,
                                            std::uint32_t flags) {
  if (listed & kReparsePoint) return listed;
  // The value holds the flags; a file's permission bits follow read only, so it reads back.
  std::uint32_t word = (listed & kDirectory) | (flags & (kFlagsFromDosAttrib | kReadOnly));
  if (!name.empty() && name[0] == '.' && !IsDotEntry(name)) word |= kHidden;
  if ((word & kNotNormal) == 0) word |= kNormal;
  return word;
}

std::optional<std::uint32_t> DosAttribStore::ReadDosAttrib(const EntryAt& entry) {
  char value[kDosAttribMaxSize];
  const long size = xattrs_.Get(entry, kDosAttribName, value, sizeof value);
  if (size <= 0) return std::nullopt;
  return ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(size)));
}

Status DosAttribStore::SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) {
  const std::string text = FormatDosAttrib(flags);

  // The listing has just looked at the entry: when the new flags leave its permission bits
  // as they are, writing them is all there is to do. (Should the entry have become a link
  // since, the kernel refuses user attributes on it and nothing changes.)
  if (facts && KeepsPermissions(*facts, flags)) {
    if (xattrs_.Set(entry, kDosAttribName, text.data(), text.size()) != 0) {
      return FailureFor(errno);
    }
    return Status::Success();
  }

  struct stat st {};
  if (calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailureFor(errno);
  }
  if (S_ISLNK(st.st_mode)) return Status::Failure(EPERM, "symbolic link");

  // Only a regular file's permission bits follow read only; a folder's never change, since
  // that could stop the run from renaming inside it.
  mode_t newMode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    const std::optional<mode_t> inStep = ModeInStep(st.st_mode, flags);
    if (!inStep) return Status::Failure(EACCES, "umask forbids write permission");
    newMode = *inStep;
  }
  const bool modeChanges = newMode != (st.st_mode & 07777);

  // The earlier value, to put back should the mode change fail after the new value is set.
  char previous[kDosAttribMaxSize];
  long previousSize = -1;
  if (modeChanges) previousSize = xattrs_.Get(entry, kDosAttribName, previous, sizeof previous);

  if (xattrs_.Set(entry, kDosAttribName, text.data(), text.size()) != 0) {
    return FailureFor(errno);
  }
  if (modeChanges && ChangeMode(entry, newMode) != 0) {
    const int error = errno;
    if (previousSize >= 0) {
      xattrs_.Set(entry, kDosAttribName, previous, static_cast<std::size_t>(previousSize));
    } else {
      xattrs_.Remove(entry, kDosAttribName);
    }
    return FailureFor(error);
  }
  if (facts) {
    facts->type = TypeFromMode(st.st_mode);
    facts->haveMode = S_ISREG(st.st_mode);
    facts->mode = newMode;
  }
  return Status::Success();
}

// Whether, by what the listing saw, the flags leave the entry's permission bits as they are:
// always for a folder, for a regular file when they are in step already.
bool DosAttribStore::KeepsPermissions(const ListedFacts& facts, std::uint32_t flags) {
  if (facts.type == DT_DIR) return true;
  if (facts.type != DT_REG || !facts.haveMode) return false;
  const std::optional<mode_t> inStep = ModeInStep(facts.mode, flags);
  return inStep && *inStep == facts.mode;
}

std::optional<mode_t> DosAttribStore::ModeInStep(mode_t mode, std::uint32_t flags) {
  const mode_t permissions = mode & 07777;
  if (flags & kReadOnly) return permissions & ~kWriteBits;
  if (permissions & kWriteBits) return permissions;
  if (!umask_) umask_ = calls_.CurrentUmask();
  mode_t added = ((permissions & kReadBits) >> 1) & ~*umask_;
  if (added == 0) added = S_IWUSR & ~*umask_;
  if (added == 0) return std::nullopt;
  return permissions | added;
}

int DosAttribStore::ChangeMode(const EntryAt& entry, mode_t mode) {
  if (!fchmodat2Missing_) {
    const int done = calls_.FChmodAt2(entry.dirFd, entry.name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    if (done == 0 || errno != ENOSYS) return done;
    fchmodat2Missing_ = true;
  }
  // Without fchmodat2 the call follows links; the caller has made sure this is no link.
  return calls_.FChmodAt(entry.dirFd, entry.name.c_str(), mode);
}

}  // namespace quindova::platform::linux_fs
