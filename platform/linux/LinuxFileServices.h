#pragma once
// The file services on Linux. DOS flags live in the user.DOSATTRIB extended attribute,
// where Samba and Wine keep them; read only follows a file's write permission bits. Every
// call is made relative to the folder most recently listed, whose descriptor stays open
// until another folder is listed, so a run over a big folder resolves no path twice.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/SystemCalls.h"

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
  struct SortItem;

  // What the last listing learned of one of its entries: its type and, for a regular file,
  // its permission bits. Setting flags that leave those bits as they are then needs no
  // second look at the entry; any change of permission bits starts from a fresh one.
  struct ListedFacts {
    std::uint32_t nameOffset = 0;  // the listed name, in listedNames_
    std::uint32_t nameLength = 0;
    unsigned char type = 0;  // DT_DIR, DT_REG, DT_LNK or DT_UNKNOWN
    bool haveMode = false;
    bool renamedAway = false;  // the listed name no longer names this entry
    mode_t mode = 0;
  };

  // A folder listed before the one listed last, with what its listing learned, kept so that
  // a caller that lists a few folders ahead can still act on each through its listing.
  struct SetAside {
    std::string folder;
    int fd = -1;
    std::vector<ListedFacts> facts;
    std::string names;
    std::size_t renamedFacts = 0;
    std::string renamedTo;
  };

  FolderFd OpenFolder(const std::string& folder);
  std::optional<std::string> SubfolderOfCached(const std::string& folder) const;
  void ForgetCachedFolder();
  void SetAsideCachedFolder();
  bool TakeUpSetAside(const std::string& folder);
  void ForgetSetAsideUnder(const std::string& prefix);
  bool ReadWholeFolder(int fd);
  std::uint32_t AttributesOf(int dirFd, const std::string& folder, const std::string& name,
                             unsigned char type, ListedFacts& facts);
  void ReadListing(int fd, const std::string& mask, std::vector<ListedEntry>& listed);
  void ReserveForLargeFolder(int fd, std::vector<ListedEntry>& listed);
  void SortListing(std::vector<ListedEntry>& listed);
  void KeepListedNames(const std::vector<ListedEntry>& listed);
  std::string_view ListedName(const ListedFacts& facts) const;
  ListedFacts* FindListedFacts(const std::string& folder, const std::string& name);
  void NoteRenamed(const std::string& folder, const std::string& name, const std::string& newName);
  bool KeepsPermissions(const ListedFacts& facts, std::uint32_t word);
  std::optional<std::uint32_t> ReadDosAttrib(int dirFd, const std::string& folder,
                                             const std::string& name);
  long GetXattr(int dirFd, const std::string& folder, const std::string& name, void* value,
                std::size_t size);
  int SetXattr(int dirFd, const std::string& folder, const std::string& name, const void* value,
               std::size_t size);
  int RemoveXattr(int dirFd, const std::string& folder, const std::string& name);
  int ChangeMode(int dirFd, const std::string& name, mode_t mode);
  std::optional<mode_t> ModeInStep(mode_t mode, std::uint32_t word);
  Status MoveNoReplace(int dirFd, const std::string& from, const std::string& to);
  Status MoveWithoutFlag(int dirFd, const std::string& from, const std::string& to);
  bool IgnoresCaseFor(int dirFd, const std::string& name, const std::string& newName);
  bool HoldsExactName(int dirFd, const std::string& name);
  Status MoveThroughTemporary(int dirFd, const std::string& name, const std::string& newName);

  SystemCalls& calls_;
  std::string cachedFolder_;
  int cachedFd_ = -1;
  bool xattrAtMissing_ = false;  // the kernel lacks getxattrat and its kin
  bool fchmodat2Missing_ = false;
  std::optional<mode_t> umask_;
  unsigned temporaryCounter_ = 0;
  std::vector<char> direntBuffer_;   // reused by every listing
  std::vector<SortItem> sortItems_;  // the order of the listing under way
  std::vector<char16_t> sortKeys_;   // its sort keys, one after another

  // The cached folder's last listing, in the order it was handed out.
  std::vector<ListedFacts> listedFacts_;
  std::string listedNames_;
  std::size_t factsHint_ = 0;  // callers go through a listing in order: look here first
  std::unordered_map<std::string_view, std::size_t> factsByName_;  // made on the first miss
  std::size_t renamedFacts_ = 0;  // the entry the last rename in this folder moved ...
  std::string renamedTo_;         // ... and its name since; empty when none

  std::vector<SetAside> setAside_;  // small listings before the cached one, oldest first
};

}  // namespace quindova::platform::linux_fs
