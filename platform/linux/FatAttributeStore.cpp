#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/linux/WindowsWordStores.h"

namespace quindova::platform::linux_fs {

int FatAttributeStore::ReadStored(const EntryAt& entry, std::uint32_t& word) {
  return OnEntry(entry, FAT_IOCTL_GET_ATTRIBUTES, word);
}

int FatAttributeStore::WriteStored(const EntryAt& entry, std::uint32_t word) {
  return OnEntry(entry, FAT_IOCTL_SET_ATTRIBUTES, word);
}

// Opens the entry read-only for the one ioctl: the FAT ioctls want a real open file, and
// setting attributes needs no write access to its contents.
int FatAttributeStore::OnEntry(const EntryAt& entry, unsigned long request, std::uint32_t& word) {
  const int fd = calls_.OpenAt(entry.dirFd, entry.name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = calls_.Ioctl(fd, request, &word) == 0 ? 0 : errno;
  calls_.Close(fd);
  return error;
}

}  // namespace quindova::platform::linux_fs
