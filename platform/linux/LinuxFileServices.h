#pragma once
// The file services on Linux. Each folder's entries keep their flags where its file system
// keeps them (see AttributeStore.h): the real Windows word on NTFS, FAT and SMB volumes, and
// elsewhere the user.DOSATTRIB extended attribute, where Samba and Wine keep them, with read
// only following a file's write permission bits. Every call is made relative to the folder
// most recently listed, whose descriptor stays open until another folder is listed, so a run
// over a big folder resolves no path twice.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/AttributeStore.h"
#include "platform/linux/DosAttribStore.h"
#include "platform/linux/ExtendedAttributes.h"
#include "platform/linux/FolderListing.h"
#include "platform/linux/NoReplaceRename.h"
#include "platform/linux/SystemCalls.h"
#include "platform/linux/WindowsWordStores.h"

namespace quindova::platform::linux_fs {

class LinuxFileServices final : public FileServices {
 public:
  // Makes every system call through `calls`, which must outlive this object.
  explicit LinuxFileServices(SystemCalls& calls);
  ~LinuxFileServices() override;
  LinuxFileServices(const LinuxFileServices&) = delete;
  LinuxFileServices& operator=(const LinuxFileServices&) = delete;

  std::vector<ListedEntry> ListFolder(const std::string& folder, const std::string& mask) override;
  bool CanListFolder(const std::string& folder) override;
  bool Exists(const std::string& folder, const std::string& name) override;
  Status RenameNoReplace(const std::string& folder, const std::string& name,
                         const std::string& newName) override;
  Status SetAttributes(const std::string& folder, const std::string& name,
                       std::uint32_t word) override;

 private:
  class FolderFd;

  FolderFd OpenFolder(const std::string& folder);
  VolumeKind VolumeOf(const FolderFd& dir, const std::string& folder);
  AttributeStore& StoreFor(VolumeKind kind);
  std::optional<std::string> SubfolderOfCached(const std::string& folder) const;
  ListedFacts* FindListedFacts(const std::string& folder, const std::string& name);
  void ForgetCachedFolder();

  SystemCalls& calls_;
  ExtendedAttributes xattrs_;
  FolderListing listing_;  // the cached folder's last listing
  NoReplaceRename rename_;
  DosAttribStore dosAttribStore_;
  XattrWordStore ntfsStore_;
  XattrWordStore smbStore_;
  FatAttributeStore fatStore_;

  std::string cachedFolder_;
  int cachedFd_ = -1;
  VolumeKind cachedVolume_ = VolumeKind::kOther;
};

}  // namespace quindova::platform::linux_fs
