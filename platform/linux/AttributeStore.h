#pragma once
// Where the entries of a folder keep their read-only, hidden, system and archive flags. Each
// kind of file system has its own store: NTFS and FAT volumes and SMB mounts keep the real
// Windows attribute word, every other file system keeps the flags as Samba and Wine do on
// Linux. The file services choose the store once per folder, never per entry.

#include <sys/stat.h>

#include <cstdint>

#include "platform/FileServices.h"
#include "platform/linux/ExtendedAttributes.h"
#include "platform/linux/FolderListing.h"
#include "platform/linux/SystemCalls.h"

namespace quindova::platform::linux_fs {

inline constexpr std::uint32_t kSettableFlags = kReadOnly | kHidden | kSystem | kArchive;

class AttributeStore {
 public:
  virtual ~AttributeStore() = default;

  // The attribute word of a listed entry, whose type the listing gave in `facts` (DT_UNKNOWN
  // when it did not tell); completes `facts` with what the store learned of the entry.
  virtual std::uint32_t ReadWord(const EntryAt& entry, ListedFacts& facts) = 0;

  // Makes `flags` (a subset of kSettableFlags) the entry's flags, on the entry itself, never
  // on a link's target. `facts` is what the listing saw of the entry, or null. Nothing is
  // half-changed on failure.
  virtual Status SetFlags(const EntryAt& entry, std::uint32_t flags, ListedFacts* facts) = 0;

  // The entry's flags as the store keeps them (FileServices::ReadStoredFlags).
  virtual Status ReadState(const EntryAt& entry, StoredFlags& state) = 0;
  // The state now, and the state SetFlags with `flags` would leave; `facts` is what the
  // listing saw of the entry, or null.
  virtual Status PlanState(const EntryAt& entry, std::uint32_t flags, const ListedFacts* facts,
                           StoredFlags& before, StoredFlags& after) = 0;
  // Writes the parts of `state` that differ from the entry's, never on a link.
  virtual Status WriteState(const EntryAt& entry, const StoredFlags& state) = 0;
};

// The kinds of file system whose stores differ.
enum class VolumeKind { kOther, kNtfs, kSmb, kFat };

// The kind of the file system holding the open folder `dirFd`: one fstatfs, and for a FUSE
// file system one probe of the folder's NTFS attribute, which only ntfs-3g answers.
VolumeKind ProbeVolume(SystemCalls& calls, ExtendedAttributes& xattrs, int dirFd,
                       const std::string& folder);

// Whether the volume is one that Windows reads, so that names Windows cannot open must not
// be made on it.
bool KeepsWindowsNames(VolumeKind kind);

// Whether the volume ignores letter case when it looks a name up.
bool IgnoresLetterCase(VolumeKind kind);

// The listing's type for an entry of mode `mode`: DT_DIR, DT_LNK, DT_REG, or DT_UNKNOWN for a
// device, pipe or socket, which is treated as a file.
unsigned char TypeFromMode(mode_t mode);

// The word of a symbolic link on every file system: a reparse point, never a folder to
// enter, with the directory bit when it leads to a folder, as a Windows listing reports it.
std::uint32_t LinkWord(SystemCalls& calls, const EntryAt& entry);

}  // namespace quindova::platform::linux_fs
