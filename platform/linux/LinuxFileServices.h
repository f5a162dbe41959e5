#pragma once
// The file services on Linux. Each folder's entries keep their flags where its file system
// keeps them (see AttributeStore.h): the real Windows word on NTFS, FAT and SMB volumes, and
// elsewhere the user.DOSATTRIB extended attribute, where Samba and Wine keep them, with read
// only following a file's write permission bits. The folders listed last stay open with what
// their listings learned, and every call on one of them is made relative to its descriptor,
// so a run resolves no folder's path twice, even when it lists a few folders ahead of
// treating them. A folder is opened relative to the nearest kept folder above it, and a
// path longer than the kernel takes is followed part by part: no length of path keeps a
// folder out of reach.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/AttributeStore.h"
#include "platform/linux/DosAttribStore.h"
#include "platform/linux/ExtendedAttributes.h"
#include "platform/linux/FolderListing.h"
#include "platform/linux/NoReplaceRename.h"
#include "platform/linux/SystemCalls.h"
#include "platform/linux/WindowsWordStores.h"
#include "platform/linux/WordsReadAhead.h"

namespace quindova::platform::linux_fs {

class LinuxFileServices final : public FileServices {
 public:
  // Makes every system call through `calls`, which must outlive this object.
  explicit LinuxFileServices(SystemCalls& calls);
  ~LinuxFileServices() override;
  LinuxFileServices(const LinuxFileServices&) = delete;
  LinuxFileServices& operator=(const LinuxFileServices&) = delete;

  using FileServices::ListFolder;
  std::vector<ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                      Status& status) override;
  std::vector<ListedEntry> ListFolderEarly(const std::string& folder, const std::string& mask,
                                           Status& status, std::shared_ptr<WordsToCome>& later,
                                           WordOrder order = WordOrder::kFromTheStart) override;
  Status ProbeFolder(const std::string& folder) override;
  bool Exists(const std::string& folder, const std::string& name) override;
  Status RenameNoReplace(const std::string& folder, const std::string& name,
                         const std::string& newName) override;
  Status CheckNewName(const std::string& folder, const std::string& newName) override;
  Status SetAttributes(const std::string& folder, const std::string& name,
                       std::uint32_t word) override;
  Status ReadStoredFlags(const std::string& folder, const std::string& name,
                         StoredFlags& now) override;
  Status PlanFlags(const std::string& folder, const std::string& name, std::uint32_t word,
                   StoredFlags& before, StoredFlags& after) override;
  Status WriteStoredFlags(const std::string& folder, const std::string& name,
                          const StoredFlags& state) override;
  Status CheckRenameAccess(const std::string& folder, const std::string& name) override;
  Status CheckAttributesAccess(const std::string& folder, const std::string& name,
                               std::uint32_t flags) override;
  std::optional<std::int64_t> BirthTime(const std::string& folder,
                                        const std::string& name) override;
  std::optional<FileIdentity> IdentityOf(const std::string& folder,
                                         const std::string& name) override;
  std::uint32_t WordWithFlags(const std::string& folder, const std::string& name,
                              std::uint32_t listed, std::uint32_t flags) override;
  void ForgetFolders() override;
  void ShareListings(unsigned threads) override;
  unsigned MostInstancesAtOnce() override;

 private:
  template <typename Use>
  Status WithStore(const std::string& folder, const std::string& name, Use use);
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
  std::vector<ListedEntry> List(const std::string& folder, const std::string& mask, Status& status,
                                std::shared_ptr<WordsToCome>* later,
                                WordOrder order = WordOrder::kFromTheStart);
  void ReadWords(VolumeKind volume, int dirFd, const std::string& folder, FolderListing& listing,
                 std::vector<ListedEntry>& listed);
  std::shared_ptr<WordsReadAhead> ReadWordsAhead(KeptFolder& kept, std::vector<ListedEntry>& listed,
                                                 WordOrder order);
  static Status CheckNameOnVolume(VolumeKind volume, const std::string& newName);
  KeptFolder* FindKept(const std::string& folder);
  int OpenFolderOfPath(const std::string& folder);
  int OpenFromNearestKept(const std::string& folder);
  int OpenFolderBelow(int fd, std::string_view rest);
  std::size_t OpenFileLimit();
  void Keep(std::unique_ptr<KeptFolder> folder);
  // Lets the kept folder at `index` go; words still read ahead in it are read to the end
  // first, since its listing's caller may still want them, or with `cancel` no longer.
  void Forget(std::size_t index, bool cancel = false);
  void ForgetAll(bool cancel = false);
  void ForgetFoldersUnder(const std::string& path);

  SystemCalls& calls_;
  Stores stores_;
  ListingScratch scratch_;
  NoReplaceRename rename_;
  unsigned listingThreads_ = 1;
  std::size_t keptFolders_ = 1;  // how many listed folders stay open at most

  std::deque<std::unique_ptr<KeptFolder>> kept_;  // oldest listing first
  KeptFolder* lastUsed_ = nullptr;                // asked for again most of the time
};

}  // namespace quindova::platform::linux_fs
