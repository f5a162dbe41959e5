#include "platform/linux/FolderListing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/Mask.h"
#include "platform/NtfsCase.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr std::size_t kDirentBufferSize = 256 * 1024;

// The first four code units of a key in one number that orders like the key itself. A short
// key is padded with zeros; no name holds a NUL, so it sorts before any longer one.
std::uint64_t KeyPrefix(const char16_t* key, std::size_t length) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    prefix <<= 16;
    if (i < length) prefix |= key[i];
  }
  return prefix;
}

// Orders two sort keys as code unit sequences: negative, zero or positive.
int CompareKeys(const char16_t* a, std::size_t aLength, const char16_t* b, std::size_t bLength) {
  const std::size_t common = std::min(aLength, bLength);
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

}  // namespace

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  std::vector<char16_t> aKey;
  std::vector<char16_t> bKey;
  AppendNtfsSortKey(a, aKey);
  AppendNtfsSortKey(b, bKey);
  return aKey == bKey;
}

void FolderListing::Clear() {
  facts_.clear();
  names_.clear();
  byName_.clear();
  hint_ = 0;
  renamedTo_.clear();
}

// Reading the whole folder before any entry is treated means that an entry renamed by the run
// can never come back under its new name.
std::vector<ListedEntry> FolderListing::Read(int fd, const std::string& mask, int& error) {
  Clear();
  error = 0;
  std::vector<ListedEntry> listed;
  const MaskMatcher matcher(mask);
  std::vector<char>& dirents = scratch_.dirents;
  dirents.resize(kDirentBufferSize);
  for (bool first = true;; first = false) {
    const long filled = calls_.GetDents64(fd, dirents.data(), dirents.size());
    if (filled < 0) error = errno;
    if (filled <= 0) break;
    if (first && static_cast<std::size_t>(filled) > kDirentBufferSize / 2) {
      ReserveForLargeFolder(fd, listed);
    }
    ForEachDirent(dirents.data(), filled,
                  [&](std::string_view name, unsigned char type, std::uint64_t inode) {
                    if (!matcher.Matches(name)) return;
                    ListedEntry& entry = listed.emplace_back();
                    entry.name.assign(name);
                    entry.identity.file = inode;
                    facts_.emplace_back().type = type;
                  });
  }
  return listed;
}

// A folder too big for one read gets room for all its entries at once, by its size on disk
// (where every entry takes 12 bytes or more): room never touched costs no memory, while
// growing by copies would touch it several times over.
void FolderListing::ReserveForLargeFolder(int fd, std::vector<ListedEntry>& listed) {
  constexpr std::size_t kSmallestRecord = 12;
  constexpr std::size_t kMostEntries = std::size_t{1} << 24;
  struct stat st {};
  if (calls_.FStatAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_size <= 0) return;
  const std::size_t entries =
      std::min(static_cast<std::size_t>(st.st_size) / kSmallestRecord, kMostEntries);
  listed.reserve(entries);
  facts_.reserve(entries);
}

// "." and ".." first, then by the upper-cased UTF-16 form of the names.
void FolderListing::Sort(std::vector<ListedEntry>& listed) {
  std::size_t nameBytes = 0;
  for (const ListedEntry& entry : listed) nameBytes += entry.name.size();
  using SortItem = ListingScratch::SortItem;
  std::vector<SortItem>& sortItems = scratch_.sortItems;
  std::vector<char16_t>& sortKeys = scratch_.sortKeys;
  sortItems.clear();
  sortKeys.clear();
  sortItems.reserve(listed.size());
  sortKeys.reserve(nameBytes);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& name = listed[i].name;
    SortItem& item = sortItems.emplace_back();
    item.index = static_cast<std::uint32_t>(i);
    item.rank = name == "." ? 0 : name == ".." ? 1 : 2;
    item.keyOffset = static_cast<std::uint32_t>(sortKeys.size());
    AppendNtfsSortKey(name, sortKeys);
    item.keyLength = static_cast<std::uint32_t>(sortKeys.size() - item.keyOffset);
    item.keyPrefix = KeyPrefix(sortKeys.data() + item.keyOffset, item.keyLength);
  }

  const char16_t* keys = sortKeys.data();
  const ListedEntry* entries = listed.data();
  std::sort(sortItems.begin(), sortItems.end(),
            [keys, entries](const SortItem& a, const SortItem& b) {
              if (a.rank != b.rank) return a.rank < b.rank;
              if (a.keyPrefix != b.keyPrefix) return a.keyPrefix < b.keyPrefix;
              const int order =
                  CompareKeys(keys + a.keyOffset, a.keyLength, keys + b.keyOffset, b.keyLength);
              if (order != 0) return order < 0;
              // Names equal but for letter case (possible on Linux) keep a fixed order by
              // their bytes.
              return entries[a.index].name < entries[b.index].name;
            });

  // Position `at` takes the entry read at sortItems[at].index. Each cycle of that mapping
  // is followed once, moving every entry straight to its place; a placed position is marked
  // by pointing at itself.
  for (std::size_t start = 0; start < sortItems.size(); ++start) {
    if (sortItems[start].index == start) continue;
    ListedEntry first = std::move(listed[start]);
    const ListedFacts firstFacts = facts_[start];
    for (std::size_t at = start;;) {
      const std::size_t from = sortItems[at].index;
      sortItems[at].index = static_cast<std::uint32_t>(at);
      if (from == start) {
        listed[at] = std::move(first);
        facts_[at] = firstFacts;
        break;
      }
      listed[at] = std::move(listed[from]);
      facts_[at] = facts_[from];
      at = from;
    }
  }
  KeepNames(listed);
}

// Keeps a copy of the listed names, for finding the entries' facts by name later.
void FolderListing::KeepNames(const std::vector<ListedEntry>& listed) {
  std::size_t nameBytes = 0;
  for (const ListedEntry& entry : listed) nameBytes += entry.name.size();
  names_.reserve(nameBytes);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    facts_[i].nameOffset = static_cast<std::uint32_t>(names_.size());
    facts_[i].nameLength = static_cast<std::uint32_t>(listed[i].name.size());
    names_ += listed[i].name;
  }
}

std::string_view FolderListing::NameOf(const ListedFacts& facts) const {
  return std::string_view(names_).substr(facts.nameOffset, facts.nameLength);
}

// The listed entry of that name, unless it has been renamed since, or the entry the last
// rename gave that name. Callers treat a listing in order (a run from its start, an undo
// from its end), so the search starts next to where the last one ended; an index by name
// serves callers that jump about.
ListedFacts* FolderListing::Find(const std::string& name) {
  if (facts_.empty()) return nullptr;
  const auto bears = [&](std::size_t i) {
    const ListedFacts& facts = facts_[i];
    if (facts.renamedAway) return i == renamed_ && !renamedTo_.empty() && name == renamedTo_;
    return NameOf(facts) == name;
  };
  constexpr std::size_t kLookAround = 8;
  const std::size_t end = std::min(facts_.size(), hint_ + kLookAround);
  for (std::size_t i = hint_; i < end; ++i) {
    if (bears(i)) {
      hint_ = i;
      return &facts_[i];
    }
  }
  for (std::size_t i = hint_; i > 0 && hint_ - i < kLookAround;) {
    if (bears(--i)) {
      hint_ = i;
      return &facts_[i];
    }
  }
  if (!renamedTo_.empty() && bears(renamed_)) return &facts_[renamed_];
  if (byName_.empty()) {
    byName_.reserve(facts_.size());
    for (std::size_t i = 0; i < facts_.size(); ++i) byName_.emplace(NameOf(facts_[i]), i);
  }
  const auto found = byName_.find(std::string_view(name));
  if (found == byName_.end() || !bears(found->second)) return nullptr;
  hint_ = found->second;
  return &facts_[found->second];
}

void FolderListing::NoteRenamed(ListedFacts& facts, const std::string& newName) {
  facts.renamedAway = true;
  renamed_ = static_cast<std::size_t>(&facts - facts_.data());
  renamedTo_ = newName;
}

}  // namespace quindova::platform::linux_fs
