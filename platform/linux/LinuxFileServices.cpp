#include "platform/linux/LinuxFileServices.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "platform/linux/SystemErrors.h"
#include "platform/linux/WindowsNames.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

const char* PathOf(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// A name that the entry may be given: one entry of the same folder, nothing more.
Status CheckNewName(const std::string& name) {
  if (name.empty()) return Status::Failure(EINVAL, "empty name");
  if (IsDotEntry(name)) return Status::Failure(EINVAL, "reserved name");
  if (name.find('/') != std::string::npos) return Status::Failure(EINVAL, "name contains /");
  if (HasNul(name)) return Status::Failure(EINVAL, "name contains a NUL byte");
  if (name.size() > NAME_MAX) return Status::Failure(ENAMETOOLONG, "name too long");
  return Status::Success();
}

// A name that may stand for an existing entry of the folder, other than the folder itself
// and its parent.
Status CheckEntryName(const std::string& name) {
  if (name.empty()) return Status::Failure(EINVAL, "empty name");
  if (IsDotEntry(name)) return Status::Failure(EINVAL, "not for . or ..");
  if (name.find('/') != std::string::npos) return Status::Failure(EINVAL, "name contains /");
  if (HasNul(name)) return Status::Failure(EINVAL, "name contains a NUL byte");
  return Status::Success();
}

}  // namespace

// A folder's descriptor for one operation: the cached one, or one opened for the operation
// and closed after it.
class LinuxFileServices::FolderFd {
 public:
  FolderFd(SystemCalls& calls, int fd, bool owned) : calls_(calls), fd_(fd), owned_(owned) {}
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() {
    if (owned_ && fd_ >= 0) calls_.Close(fd_);
  }
  int get() const { return fd_; }
  bool cached() const { return !owned_; }

 private:
  SystemCalls& calls_;
  int fd_;
  bool owned_;
};

LinuxFileServices::LinuxFileServices(SystemCalls& calls)
    : calls_(calls),
      xattrs_(calls),
      listing_(calls),
      rename_(calls),
      dosAttribStore_(calls, xattrs_),
      ntfsStore_(calls, xattrs_, "system.ntfs_attrib_be", XattrWordStore::ByteOrder::kBigEndian),
      smbStore_(calls, xattrs_, "user.cifs.dosattrib", XattrWordStore::ByteOrder::kLittleEndian),
      fatStore_(calls) {}

LinuxFileServices::~LinuxFileServices() { ForgetCachedFolder(); }

void LinuxFileServices::ForgetCachedFolder() {
  if (cachedFd_ >= 0) calls_.Close(cachedFd_);
  cachedFd_ = -1;
  cachedFolder_.clear();
  cachedVolume_ = VolumeKind::kOther;
  listing_.Clear();
}

LinuxFileServices::FolderFd LinuxFileServices::OpenFolder(const std::string& folder) {
  if (cachedFd_ >= 0 && folder == cachedFolder_) return FolderFd(calls_, cachedFd_, false);
  if (HasNul(folder)) {
    errno = EINVAL;
    return FolderFd(calls_, -1, false);
  }
  return FolderFd(calls_, calls_.OpenAt(AT_FDCWD, PathOf(folder), kOpenFolderFlags), true);
}

VolumeKind LinuxFileServices::VolumeOf(const FolderFd& dir, const std::string& folder) {
  if (dir.cached()) return cachedVolume_;
  return ProbeVolume(calls_, xattrs_, dir.get(), folder);
}

AttributeStore& LinuxFileServices::StoreFor(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::kNtfs:
      return ntfsStore_;
    case VolumeKind::kSmb:
      return smbStore_;
    case VolumeKind::kFat:
      return fatStore_;
    case VolumeKind::kOther:
      break;
  }
  return dosAttribStore_;
}

std::vector<ListedEntry> LinuxFileServices::ListFolder(const std::string& folder,
                                                       const std::string& mask) {
  ForgetCachedFolder();
  if (HasNul(folder)) return {};
  const int fd = calls_.OpenAt(AT_FDCWD, PathOf(folder), kOpenFolderFlags);
  if (fd < 0) return {};
  cachedFolder_ = folder;
  cachedFd_ = fd;
  cachedVolume_ = ProbeVolume(calls_, xattrs_, fd, folder);

  AttributeStore& store = StoreFor(cachedVolume_);
  std::vector<ListedEntry> listed = listing_.Read(fd, mask);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    ListedFacts& facts = listing_.FactsAt(i);
    listed[i].attributes = store.ReadWord({fd, folder, listed[i].name}, facts);
    listed[i].mayBeShared = facts.shared;
  }
  listing_.Sort(listed);
  return listed;
}

bool LinuxFileServices::CanListFolder(const std::string& folder) {
  if (HasNul(folder)) return false;
  // The walk asks this of the subfolders of the folder it is treating, which is the one
  // listed last: such a subfolder opens relative to it, without resolving its path again.
  int fd = -1;
  if (const std::optional<std::string> name = SubfolderOfCached(folder)) {
    fd = calls_.OpenAt(cachedFd_, name->c_str(), kOpenFolderFlags);
  } else {
    fd = calls_.OpenAt(AT_FDCWD, PathOf(folder), kOpenFolderFlags);
  }
  if (fd < 0) return false;
  calls_.Close(fd);
  return true;
}

// The name of `folder` within the cached folder when it is written as the cached folder's
// path, one name and "/".
std::optional<std::string> LinuxFileServices::SubfolderOfCached(const std::string& folder) const {
  const std::size_t prefix = cachedFolder_.size();
  if (cachedFd_ < 0 || folder.size() < prefix + 2 || folder.back() != '/' ||
      folder.compare(0, prefix, cachedFolder_) != 0) {
    return std::nullopt;
  }
  std::string name = folder.substr(prefix, folder.size() - prefix - 1);
  if (name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

bool LinuxFileServices::Exists(const std::string& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || HasNul(name)) return false;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return false;
  struct stat st {};
  return calls_.FStatAt(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

Status LinuxFileServices::RenameNoReplace(const std::string& folder, const std::string& name,
                                          const std::string& newName) {
  if (newName == name) return Status::Success();
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  if (Status valid = CheckNewName(newName); !valid.ok()) return valid;

  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  const VolumeKind volume = VolumeOf(dir, folder);
  // The same rename fails on Windows; made here, it would leave an entry that Windows can
  // neither open, rename nor delete.
  if (KeepsWindowsNames(volume) && !IsValidWindowsName(newName)) {
    return Status::Failure(EINVAL, "not a valid name on this volume");
  }
  Status moved = rename_.Move(dir.get(), name, newName, IgnoresLetterCase(volume));
  if (moved.ok() && dir.cached()) listing_.NoteRenamed(name, newName);
  return moved;
}

Status LinuxFileServices::SetAttributes(const std::string& folder, const std::string& name,
                                        std::uint32_t word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  AttributeStore& store = StoreFor(VolumeOf(dir, folder));
  return store.SetFlags({dir.get(), folder, name}, word & kSettableFlags,
                        FindListedFacts(folder, name));
}

// What the last listing saw of the entry of `folder` that now bears `name`, if it listed
// that folder.
ListedFacts* LinuxFileServices::FindListedFacts(const std::string& folder,
                                                const std::string& name) {
  if (cachedFd_ < 0 || folder != cachedFolder_) return nullptr;
  return listing_.Find(name);
}

}  // namespace quindova::platform::linux_fs

namespace quindova::platform {

FileServices& SystemFileServices() {
  static linux_fs::LinuxFileServices services(linux_fs::RealSystemCalls());
  return services;
}

std::unique_ptr<FileServices> NewSystemFileServices() {
  return std::make_unique<linux_fs::LinuxFileServices>(linux_fs::RealSystemCalls());
}

}  // namespace quindova::platform
