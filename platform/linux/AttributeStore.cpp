/*
 * Sorts file systems into the kinds whose flag stores differ, and derives naming rules from the
 * kind. ProbeVolume asks the system about an open folder; KeepsWindowsNames and IgnoresLetterCase
 * then need only its answer. TypeFromMode and LinkWord work on single entries instead, and only
 * LinkWord makes a system call.
 */
#include "platform/linux/AttributeStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/statfs.h>

namespace quindova::platform::linux_fs {
namespace {

// The file system magic numbers that tell a store apart.
constexpr std::uint32_t kNtfs3Magic = 0x7366746e;  // the kernel's ntfs3 driver
constexpr std::uint32_t kFuseMagic = 0x65735546;   // any FUSE file system, ntfs-3g among them
constexpr std::uint32_t kCifsMagic = 0xFF534D42;
constexpr std::uint32_t kSmb2Magic = 0xFE534D42;
constexpr std::uint32_t kFatMagic = 0x4d44;  // vfat and msdos

}  // namespace

VolumeKind ProbeVolume(SystemCalls& calls, ExtendedAttributes& xattrs, int dirFd,
                       const std::string& folder) {
  struct statfs fs {};
  if (calls.FStatFs(dirFd, &fs) != 0) return VolumeKind::kOther;
  // Magic numbers such as 0xFF534D42 have the top bit set, so a signed 32-bit f_type would be
  // negative; the cast makes the cases match.
  switch (static_cast<std::uint32_t>(fs.f_type)) {
    case kNtfs3Magic:
      return VolumeKind::kNtfs;
    case kFuseMagic: {
      const std::string self = ".";
      char word[4];
      const long size =
          xattrs.Get(EntryAt{dirFd, folder, self}, "system.ntfs_attrib_be", word, sizeof word);
      // An error or a value of another length means some other FUSE file system.
      return size == sizeof word ? VolumeKind::kNtfs : VolumeKind::kOther;
    }
    case kCifsMagic:
    case kSmb2Magic:
      return VolumeKind::kSmb;
    case kFatMagic:
      return VolumeKind::kFat;
    default:
      return VolumeKind::kOther;
  }
}

bool KeepsWindowsNames(VolumeKind kind) { return kind != VolumeKind::kOther; }

bool IgnoresLetterCase(VolumeKind kind) {
  return kind == VolumeKind::kFat || kind == VolumeKind::kSmb;
}

unsigned char TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (S_ISREG(mode)) return DT_REG;
  return DT_UNKNOWN;
}

std::uint32_t LinkWord(SystemCalls& calls, const EntryAt& entry) {
  struct stat target {};
  // Flags of 0 make the stat follow the link; a dangling link fails here and gets the reparse bit
  // alone.
  if (calls.FStatAt(entry.dirFd, entry.name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
    return kReparsePoint | kDirectory;
  }
  return kReparsePoint;
}

}  // namespace quindova::platform::linux_fs
