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

namespace {

StoredFlags StateOf(std::uint32_t word) {
  StoredFlags state;
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  state.parts.push_back({true, std::move(bytes)});
  return state;
}

}  // namespace

// A link's own word is never set, as on every other volume; the listing's type serves
// unless it did not tell one.
Status WindowsWordStore::RefuseLink(const EntryAt& entry, const ListedFacts* facts) {
  unsigned char type = facts ? facts->type : static_cast<unsigned char>(DT_UNKNOWN);
  if (type != DT_REG && type != DT_DIR) {
    struct stat st {};
    if (calls_.FStatAt(entry.dirFd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return FailureFor(errno);
    }
    type = TypeFromMode(st.st_mode);
  }
  if (type == DT_LNK) return Status::Failure(EPERM, "symbolic link");
  return Status::Success();
}

// "Normal" stands for a word without flags and is never combined with another bit.
std::uint32_t WindowsWordStore::Updated(std::uint32_t word, std::uint32_t flags) const {
  std::uint32_t updated = (word & ~(kSettableFlags | kNormal)) | flags;
  if (updated == 0 && MarksNoFlagsAsNormal()) updated = kNormal;
  return updated;
}

Status WindowsWordStore::SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) {
  if (Status link = RefuseLink(entry, facts); !link.ok()) return link;
  std::uint32_t word = 0;
  if (const int error = ReadStored(entry, word); error != 0) return FailureFor(error);
  const std::uint32_t updated = Updated(word, flags);
  if (updated == word) return Status::Success();
  if (const int error = WriteStored(entry, updated); error != 0) return FailureFor(error);
  return Status::Success();
}

Status WindowsWordStore::ReadState(const EntryAt& entry, StoredFlags& state) {
  if (Status link = RefuseLink(entry, nullptr); !link.ok()) return link;
  std::uint32_t word = 0;
  if (const int error = ReadStored(entry, word); error != 0) return FailureFor(error);
  state = StateOf(word);
  return Status::Success();
}

Status WindowsWordStore::PlanState(const EntryAt& entry, std::uint32_t flags,
                                   const ListedFacts* /*facts*/, StoredFlags& before,
                                   StoredFlags& after) {
  if (Status read = ReadState(entry, before); !read.ok()) return read;
  std::uint32_t word = 0;
  for (std::size_t i = 4; i-- > 0;) {
    word = word << 8 | static_cast<unsigned char>(before.parts[0].bytes[i]);
  }
  after = StateOf(Updated(word, flags));
  return Status::Success();
}

Status WindowsWordStore::WriteState(const EntryAt& entry, const StoredFlags& state) {
  if (state.parts.size() != 1 || !state.parts[0].present || state.parts[0].bytes.size() != 4) {
    return Status::Failure(EINVAL, "not this store's flags");
  }
  StoredFlags now;
  if (Status read = ReadState(entry, now); !read.ok()) return read;
  if (now == state) return Status::Success();
  std::uint32_t word = 0;
  for (std::size_t i = 4; i-- > 0;) {
    word = word << 8 | static_cast<unsigned char>(state.parts[0].bytes[i]);
  }
  if (const int error = WriteStored(entry, word); error != 0) return FailureFor(error);
  return Status::Success();
}

}  // namespace quindova::platform::linux_fs
