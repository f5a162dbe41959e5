#pragma once
// The file services on Linux. Each folder's entries keep their flags where its file system
// keeps them (see AttributeStore.h): the real Windows word on NTFS, FAT and SMB volumes, and
// elsewhere the user.DOSATTRIB extended attribute, where Samba and Wine keep them, with read
// only following a file's write permission bits. The folders listed last stay open with what
// their listings learned, and every call on one of them is made relative to its descriptor,
// so a run resolves no folder's path twice, even when it lists a few folders ahead of
// treating them.

#include <cstdint>
#include <deque>
#include <memory>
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
  Status CheckNewName(const std::string& folder, const std::string& newName) override;
  Status SetAttributes(const std::string& folder, const std::string& name,
                       std::uint32_t word) override;
  Status CheckRenameAccess(const std::string& folder, const std::string& name) override;
  std::optional<FileIdentity> IdentityOf(const std::string& folder,
                                         const std::string& name) override;
  std::uint32_t WordWithFlags(const std::string& folder, const std::string& name,
                              std::uint32_t listed, std::uint32_t flags) override;
  void ForgetFolders() override;
  void ShareListings(unsigned threads) override;

 private:
  class FolderFd;
  struct KeptFolder;

  // The attribute stores of every kind of volume, with what they learn as they go; one set
  // per thread that reads or sets flags.
  struct Stores {
    explicit Stores(SystemCalls& calls);
    AttributeStore& For(VolumeKind kind);

    ExtendedAttributes xattrs;
    DosAttribStore dosAttrib;
    XattrWordStore ntfs;
    XattrWordStore smb;
    FatAttributeStore fat;
  };

  FolderFd OpenFolder(const std::string& folder);
  VolumeKind VolumeOf(const FolderFd& dir, const std::string& folder);
  void ReadWords(VolumeKind volume, int dirFd, const std::string& folder, FolderListing& listing,
                 std::vector<ListedEntry>& listed);
  static Status CheckNameOnVolume(VolumeKind volume, const std::string& newName);
  KeptFolder* FindKept(const std::string& folder);
  int OpenFolderOfPath(const std::string& folder);
  void Keep(std::unique_ptr<KeptFolder> folder);
  void Forget(std::size_t index);
  void ForgetAll();
  void ForgetFoldersUnder(const std::string& path);

  SystemCalls& calls_;
  Stores stores_;
  ListingScratch scratch_;
  NoReplaceRename rename_;
  unsigned listingThreads_ = 1;

  std::deque<std::unique_ptr<KeptFolder>> kept_;  // oldest listing first
  KeptFolder* lastUsed_ = nullptr;                // asked for again most of the time
};

}  // namespace quindova::platform::linux_fs
