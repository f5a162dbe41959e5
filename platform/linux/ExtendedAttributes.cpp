#include "platform/linux/ExtendedAttributes.h"

#include <fcntl.h>
#include <limits.h>

#include <cerrno>

namespace quindova::platform::linux_fs {
namespace {

// The flags of an entry opened only to reach its attributes: never through a link (user
// attributes cannot be on one), never waiting on a device or a pipe, never taking a terminal.
constexpr int kOpenEntryFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

// Whether the path-based call can name the entry: a path as long as PATH_MAX cannot.
bool ExtendedAttributes::PathFits(const EntryAt& entry) {
  return entry.folder.size() + entry.name.size() < PATH_MAX;
}

// Opens the entry relative to its folder, makes `call` on the descriptor and closes it. A
// link gives ELOOP, and a file this user may not read EACCES.
template <typename Call>
long ExtendedAttributes::OnOpenedEntry(const EntryAt& entry, Call call) {
  const int fd = calls_.OpenAt(entry.dirFd, entry.name.c_str(), kOpenEntryFlags);
  if (fd < 0) return -1;
  const long done = call(fd);
  const int error = errno;
  calls_.Close(fd);
  errno = error;
  return done;
}

long ExtendedAttributes::Get(const EntryAt& entry, const char* attribute, void* value,
                             std::size_t size) {
  if (!atCallsMissing_) {
    const long got = calls_.GetXattrAt(entry.dirFd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW,
                                       attribute, value, size);
    if (got >= 0 || errno != ENOSYS) return got;
    atCallsMissing_ = true;
  }
  if (!PathFits(entry)) {
    const long got =
        OnOpenedEntry(entry, [&](int fd) { return calls_.FGetXattr(fd, attribute, value, size); });
    // A link holds no attribute of its own.
    if (got < 0 && errno == ELOOP) errno = ENODATA;
    return got;
  }
  return calls_.LGetXattr((entry.folder + entry.name).c_str(), attribute, value, size);
}

int ExtendedAttributes::Set(const EntryAt& entry, const char* attribute, const void* value,
                            std::size_t size) {
  if (!atCallsMissing_) {
    const int done = calls_.SetXattrAt(entry.dirFd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW,
                                       attribute, value, size, 0);
    if (done == 0 || errno != ENOSYS) return done;
    atCallsMissing_ = true;
  }
  if (!PathFits(entry)) {
    const long done = OnOpenedEntry(
        entry, [&](int fd) { return long{calls_.FSetXattr(fd, attribute, value, size, 0)}; });
    if (done < 0 && errno == ELOOP) errno = EPERM;  // as lsetxattr answers for a link
    return static_cast<int>(done);
  }
  return calls_.LSetXattr((entry.folder + entry.name).c_str(), attribute, value, size, 0);
}

int ExtendedAttributes::Remove(const EntryAt& entry, const char* attribute) {
  if (!atCallsMissing_) {
    const int done =
        calls_.RemoveXattrAt(entry.dirFd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW, attribute);
    if (done == 0 || errno != ENOSYS) return done;
    atCallsMissing_ = true;
  }
  if (!PathFits(entry)) {
    const long done =
        OnOpenedEntry(entry, [&](int fd) { return long{calls_.FRemoveXattr(fd, attribute)}; });
    if (done < 0 && errno == ELOOP) errno = EPERM;
    return static_cast<int>(done);
  }
  return calls_.LRemoveXattr((entry.folder + entry.name).c_str(), attribute);
}

}  // namespace quindova::platform::linux_fs
