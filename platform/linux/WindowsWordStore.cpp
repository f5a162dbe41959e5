#include "platform/linux/WindowsWordStores.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>

#include "platform/linux/SystemErrors.h"

namespace quindova::platform::linux_fs {

std::uint32_t WindowsWordStore::ReadWord(const EntryAt& entry, ListedFacts& facts) {
  if (facts.type == DT_UNKNOWN) {
    struct stat st {};
    if (calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      facts.type = TypeFromMode(st.st_mode);
    }
  }
  // ntfs-3g shows junctions and NTFS symbolic links as links: they keep the link's word.
  if (facts.type == DT_LNK) return LinkWord(calls_, entry);
  // Without a stat per entry the link count is unknown: any file may have further names.
  facts.shared = facts.type != DT_DIR;
  std::uint32_t word = 0;
  if (ReadStored(entry, word) != 0) word = 0;  // unreadable: what the entry's type tells
  if (facts.type == DT_DIR) word |= kDirectory;
  if (word == 0) word = kNormal;
  return word;
}

Status WindowsWordStore::SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) {
  // A link's own word is never set, as on every other volume; the listing's type serves
  // unless it did not tell one.
  unsigned char type = facts ? facts->type : static_cast<unsigned char>(DT_UNKNOWN);
  if (type != DT_REG && type != DT_DIR) {
    struct stat st {};
    if (calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return FailureFor(errno);
    }
    type = TypeFromMode(st.st_mode);
  }
  if (type == DT_LNK) return Status::Failure(EPERM, "symbolic link");

  std::uint32_t word = 0;
  if (const int error = ReadStored(entry, word); error != 0) return FailureFor(error);
  // "Normal" stands for a word without flags and is never combined with another bit.
  std::uint32_t updated = (word & ~(kSettableFlags | kNormal)) | flags;
  if (updated == 0 && MarksNoFlagsAsNormal()) updated = kNormal;
  if (const int error = WriteStored(entry, updated); error != 0) return FailureFor(error);
  return Status::Success();
}

}  // namespace quindova::platform::linux_fs
