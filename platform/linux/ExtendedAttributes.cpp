#include "platform/linux/ExtendedAttributes.h"

#include <fcntl.h>

#include <cerrno>

namespace quindova::platform::linux_fs {

long ExtendedAttributes::Get(const EntryAt& entry, const char* attribute, void* value,
                             std::size_t size) {
  if (!atCallsMissing_) {
    const long got = calls_.GetXattrAt(entry.dirFd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW,
                                       attribute, value, size);
    if (got >= 0 || errno != ENOSYS) return got;
    atCallsMissing_ = true;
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
  return calls_.LSetXattr((entry.folder + entry.name).c_str(), attribute, value, size, 0);
}

int ExtendedAttributes::Remove(const EntryAt& entry, const char* attribute) {
  if (!atCallsMissing_) {
    const int done =
        calls_.RemoveXattrAt(entry.dirFd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW, attribute);
    if (done == 0 || errno != ENOSYS) return done;
    atCallsMissing_ = true;
  }
  return calls_.LRemoveXattr((entry.folder + entry.name).c_str(), attribute);
}

}  // namespace quindova::platform::linux_fs
