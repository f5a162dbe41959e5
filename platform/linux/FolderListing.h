#pragma once
// One folder's listing as the file services hand it out: the names matching a mask, read
// whole before any entry is treated, in the order NTFS lists a folder, with what the listing
// learned of each entry kept for the calls that follow.

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/FileServices.h"
#include "platform/linux/SystemCalls.h"

namespace quindova::platform::linux_fs {

// What the listing learned of one of its entries: its type and, where the folder's flags
// follow permission bits, a regular file's mode. Setting flags that leave those bits as they
// are then needs no second look at the entry.
struct ListedFacts {
  std::uint32_t nameOffset = 0;  // the listed name, in the listing's kept names
  std::uint32_t nameLength = 0;
  unsigned char type = 0;  // DT_DIR, DT_REG, DT_LNK or DT_UNKNOWN
  bool haveMode = false;
  bool renamedAway = false;  // the listed name no longer names this entry
  bool shared = false;       // a file that may bear further names (hard links)
  mode_t mode = 0;
};

// Calls `visit(name, type)`, or `visit(name, type, inode)`, for every record of a getdents64
// buffer filled with `filled` bytes.
template <typename Visit>
void ForEachDirent(const char* buffer, long filled, Visit visit) {
  for (long offset = 0; offset < filled;) {
    const char* record = buffer + offset;
    std::uint16_t recordLength = 0;
    std::memcpy(&recordLength, record + offsetof(struct dirent64, d_reclen), sizeof recordLength);
    const auto type = static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
    const char* nameStart = record + offsetof(struct dirent64, d_name);
    offset += recordLength;
    const std::string_view name(
        nameStart, ::strnlen(nameStart, recordLength - offsetof(struct dirent64, d_name)));
    if constexpr (std::is_invocable_v<Visit, std::string_view, unsigned char, std::uint64_t>) {
      std::uint64_t inode = 0;
      std::memcpy(&inode, record + offsetof(struct dirent64, d_ino), sizeof inode);
      visit(name, type, inode);
    } else {
      visit(name, type);
    }
  }
}

// Whether two names are one name to a file system that ignores letter case as NTFS does:
// the same UTF-16 code units once each is upper-cased.
bool SameIgnoringCase(std::string_view a, std::string_view b);

// What reading and sorting a listing needs only while it runs, shared by the listings one
// thread makes, so that keeping several listings costs only their entries.
class ListingScratch {
 private:
  friend class FolderListing;
  // An entry's place in the sort, small so that sorting moves little: its rank, its key in
  // keys, and its place in the listing as read.
  struct SortItem {
    std::uint64_t keyPrefix = 0;  // decides most comparisons alone
    std::uint32_t keyOffset = 0;
    std::uint32_t keyLength = 0;
    std::uint32_t index = 0;
    std::uint8_t rank = 2;  // 0 for ".", 1 for "..", 2 for every other name
  };
  std::vector<char> dirents;
  std::vector<SortItem> sortItems;
  std::vector<char16_t> sortKeys;  // the sort keys, one after another
};

class FolderListing {
 public:
  FolderListing(SystemCalls& calls, ListingScratch& scratch) : calls_(calls), scratch_(scratch) {}

  // Forgets the last listing.
  void Clear();

  // How many entries the last listing gave.
  std::size_t size() const { return facts_.size(); }

  // Reads the whole of the open folder `fd` and gives the entries whose names match `mask`,
  // in the order read, with their types in their facts. The words are the caller's to fill.
  // `error` is 0, or the error number of a read that failed part way: what was read then is
  // not the whole folder.
  std::vector<ListedEntry> Read(int fd, const std::string& mask, int& error);

  // The facts of the entry at `index` of the listing as read, or as sorted once Sort ran.
  ListedFacts& FactsAt(std::size_t index) { return facts_[index]; }

  // The listed name of the entry at `index`, once Sort ran.
  std::string_view NameAt(std::size_t index) const { return NameOf(facts_[index]); }

  // Puts `listed` (the result of Read, words filled) and the facts with it in the order NTFS
  // lists a folder, and keeps the names for finding facts by name later.
  void Sort(std::vector<ListedEntry>& listed);

  // The facts of the entry that now bears `name`, or null.
  ListedFacts* Find(const std::string& name);

  // After the entry whose facts are `facts` (found by Find) became `newName`: its facts
  // follow it.
  void NoteRenamed(ListedFacts& facts, const std::string& newName);

 private:
  void ReserveForLargeFolder(int fd, std::vector<ListedEntry>& listed);
  void KeepNames(const std::vector<ListedEntry>& listed);
  std::string_view NameOf(const ListedFacts& facts) const;

  SystemCalls& calls_;
  ListingScratch& scratch_;
  std::vector<ListedFacts> facts_;
  std::string names_;
  std::size_t hint_ = 0;  // callers go through a listing in order: look near here first
  std::unordered_map<std::string_view, std::size_t> byName_;  // made on the first miss
  std::size_t renamed_ = 0;  // the entry the last rename in this folder moved ...
  std::string renamedTo_;    // ... and its name since; empty when none
};

}  // namespace quindova::platform::linux_fs
