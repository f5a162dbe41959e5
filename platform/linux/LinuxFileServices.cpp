#include "platform/linux/LinuxFileServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/Mask.h"
#include "platform/Utf8.h"
#include "platform/linux/DosAttrib.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr std::size_t kDirentBufferSize = 256 * 1024;
constexpr std::size_t kDosAttribMaxSize = 1024;
constexpr std::uint32_t kSettableFlags = kReadOnly | kHidden | kSystem | kArchive;
constexpr std::uint32_t kFlagsFromDosAttrib = kHidden | kSystem | kArchive;
constexpr std::uint32_t kNotNormal =
    kReadOnly | kHidden | kSystem | kDirectory | kArchive | kReparsePoint;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kReadBits = S_IRUSR | S_IRGRP | S_IROTH;
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// Listings kept after the next folder is listed: enough for a run that plans a few dozen
// small folders ahead, and small ones only, so that memory stays bounded.
constexpr std::size_t kSetAsideFolders = 72;
constexpr std::size_t kSetAsideEntries = 4096;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// A short plain reason for a failed system call.
std::string ReasonFor(int error) {
  switch (error) {
    case EEXIST:
    case ENOTEMPTY:
      return "name exists";
    case ENAMETOOLONG:
      return "name too long";
    default:
      if (const char* text = ::strerrordesc_np(error)) return text;
      return "error " + std::to_string(error);
  }
}

Status FailureFor(int error) { return Status::Failure(error, ReasonFor(error)); }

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

// Appends the key by which NTFS orders `name`: its UTF-16 code units, each upper-cased on
// its own. A byte that is not UTF-8 becomes the lone surrogate 0xDC00 + byte, so every name
// has one stable key.
void AppendSortKey(std::string_view name, std::vector<char16_t>& keys) {
  for (std::size_t pos = 0; pos < name.size();) {
    const auto byte = static_cast<unsigned char>(name[pos]);
    if (byte < 0x80) {
      keys.push_back(static_cast<char16_t>(byte >= 'a' && byte <= 'z' ? byte - 32 : byte));
      ++pos;
      continue;
    }
    const Utf8Char c = DecodeUtf8(name, pos);
    pos += c.length;
    if (!c.valid) {
      keys.push_back(static_cast<char16_t>(0xDC00 + c.codePoint));
    } else if (c.codePoint < 0x10000) {
      const UChar32 upper = u_toupper(static_cast<UChar32>(c.codePoint));
      keys.push_back(static_cast<char16_t>(upper < 0x10000 ? upper : c.codePoint));
    } else {
      const char32_t value = c.codePoint - 0x10000;
      keys.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      keys.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
  }
}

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

unsigned char TypeFromMode(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (S_ISREG(mode)) return DT_REG;
  return DT_UNKNOWN;  // a device, pipe or socket: treated as a file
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

 private:
  SystemCalls& calls_;
  int fd_;
  bool owned_;
};

// An entry's place in the sort, small so that sorting moves little: its rank, its key in
// sortKeys_, and its place in the listing as read.
struct LinuxFileServices::SortItem {
  std::uint64_t keyPrefix = 0;  // decides most comparisons alone
  std::uint32_t keyOffset = 0;
  std::uint32_t keyLength = 0;
  std::uint32_t index = 0;
  std::uint8_t rank = 2;  // 0 for ".", 1 for "..", 2 for every other name
};

LinuxFileServices::LinuxFileServices(SystemCalls& calls) : calls_(calls) {}

LinuxFileServices::~LinuxFileServices() {
  ForgetCachedFolder();
  for (const SetAside& folder : setAside_) calls_.Close(folder.fd);
}

// Keeps the cached folder's descriptor and listing aside when it is small, then clears the
// cache. A listing of the same folder kept aside earlier is stale by now and goes.
void LinuxFileServices::SetAsideCachedFolder() {
  if (cachedFd_ >= 0 && listedFacts_.size() <= kSetAsideEntries) {
    if (setAside_.size() == kSetAsideFolders) {
      calls_.Close(setAside_.front().fd);
      setAside_.erase(setAside_.begin());
    }
    SetAside& kept = setAside_.emplace_back();
    kept.folder = std::move(cachedFolder_);
    kept.fd = cachedFd_;
    kept.facts = std::move(listedFacts_);
    kept.names = std::move(listedNames_);
    kept.renamedFacts = renamedFacts_;
    kept.renamedTo = std::move(renamedTo_);
    cachedFd_ = -1;
  }
  ForgetCachedFolder();
}

// Makes the listing of `folder` kept aside the cached one again; false when none is kept.
bool LinuxFileServices::TakeUpSetAside(const std::string& folder) {
  for (auto it = setAside_.rbegin(); it != setAside_.rend(); ++it) {
    if (it->folder != folder) continue;
    SetAside taken = std::move(*it);
    setAside_.erase(std::next(it).base());
    SetAsideCachedFolder();
    cachedFolder_ = std::move(taken.folder);
    cachedFd_ = taken.fd;
    listedFacts_ = std::move(taken.facts);
    listedNames_ = std::move(taken.names);
    renamedFacts_ = taken.renamedFacts;
    renamedTo_ = std::move(taken.renamedTo);
    return true;
  }
  return false;
}

// A renamed folder's path, and every path below it, names another entry now (or none): the
// listings kept aside under it must not be used.
void LinuxFileServices::ForgetSetAsideUnder(const std::string& prefix) {
  std::erase_if(setAside_, [&](const SetAside& folder) {
    if (folder.folder.compare(0, prefix.size(), prefix) != 0) return false;
    calls_.Close(folder.fd);
    return true;
  });
}

void LinuxFileServices::ForgetCachedFolder() {
  if (cachedFd_ >= 0) calls_.Close(cachedFd_);
  cachedFd_ = -1;
  cachedFolder_.clear();
  listedFacts_.clear();
  listedNames_.clear();
  factsByName_.clear();
  factsHint_ = 0;
  renamedTo_.clear();
}

LinuxFileServices::FolderFd LinuxFileServices::OpenFolder(const std::string& folder) {
  if (cachedFd_ >= 0 && folder == cachedFolder_) return FolderFd(calls_, cachedFd_, false);
  if (!setAside_.empty() && TakeUpSetAside(folder)) return FolderFd(calls_, cachedFd_, false);
  if (HasNul(folder)) {
    errno = EINVAL;
    return FolderFd(calls_, -1, false);
  }
  const int fd = calls_.OpenAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), kOpenFolderFlags);
  return FolderFd(calls_, fd, true);
}

std::vector<ListedEntry> LinuxFileServices::ListFolder(const std::string& folder,
                                                       const std::string& mask) {
  SetAsideCachedFolder();
  // This listing replaces any kept for the folder.
  std::erase_if(setAside_, [&](const SetAside& kept) {
    if (kept.folder != folder) return false;
    calls_.Close(kept.fd);
    return true;
  });
  if (HasNul(folder)) return {};
  const int fd = calls_.OpenAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), kOpenFolderFlags);
  if (fd < 0) return {};
  cachedFolder_ = folder;
  cachedFd_ = fd;

  std::vector<ListedEntry> listed;
  ReadListing(fd, mask, listed);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    listed[i].attributes =
        AttributesOf(fd, folder, listed[i].name, listedFacts_[i].type, listedFacts_[i]);
  }
  SortListing(listed);
  KeepListedNames(listed);
  return listed;
}

// Reads the whole folder before any entry is treated, so that an entry renamed by the run can
// never come back under its new name. Keeps the entries whose names match `mask`, in the
// order read, and their types in listedFacts_.
void LinuxFileServices::ReadListing(int fd, const std::string& mask,
                                    std::vector<ListedEntry>& listed) {
  const MaskMatcher matcher(mask);
  direntBuffer_.resize(kDirentBufferSize);
  for (bool first = true;; first = false) {
    const long filled = calls_.GetDents64(fd, direntBuffer_.data(), direntBuffer_.size());
    if (filled <= 0) break;
    if (first && static_cast<std::size_t>(filled) > kDirentBufferSize / 2) {
      ReserveForLargeFolder(fd, listed);
    }
    for (long offset = 0; offset < filled;) {
      const char* record = direntBuffer_.data() + offset;
      std::uint16_t recordLength = 0;
      std::memcpy(&recordLength, record + offsetof(struct dirent64, d_reclen), sizeof recordLength);
      const unsigned char type =
          static_cast<unsigned char>(record[offsetof(struct dirent64, d_type)]);
      const char* nameStart = record + offsetof(struct dirent64, d_name);
      const std::string_view name(
          nameStart, ::strnlen(nameStart, recordLength - offsetof(struct dirent64, d_name)));
      offset += recordLength;
      if (!matcher.Matches(name)) continue;
      listed.emplace_back().name.assign(name);
      listedFacts_.emplace_back().type = type;
    }
  }
}

// A folder too big for one read gets room for all its entries at once, by its size on disk
// (where every entry takes 12 bytes or more): room never touched costs no memory, while
// growing by copies would touch it several times over.
void LinuxFileServices::ReserveForLargeFolder(int fd, std::vector<ListedEntry>& listed) {
  constexpr std::size_t kSmallestRecord = 12;
  constexpr std::size_t kMostEntries = std::size_t{1} << 24;
  struct stat st {};
  if (calls_.FStatAt(fd, "", &st, AT_EMPTY_PATH) != 0 || st.st_size <= 0) return;
  const std::size_t entries =
      std::min(static_cast<std::size_t>(st.st_size) / kSmallestRecord, kMostEntries);
  listed.reserve(entries);
  listedFacts_.reserve(entries);
}

// Puts the listing, and listedFacts_ with it, in the order NTFS lists a folder: "." and ".."
// first, then by the upper-cased UTF-16 form of the names.
void LinuxFileServices::SortListing(std::vector<ListedEntry>& listed) {
  std::size_t nameBytes = 0;
  for (const ListedEntry& entry : listed) nameBytes += entry.name.size();
  sortItems_.clear();
  sortKeys_.clear();
  sortItems_.reserve(listed.size());
  sortKeys_.reserve(nameBytes);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const std::string& name = listed[i].name;
    SortItem& item = sortItems_.emplace_back();
    item.index = static_cast<std::uint32_t>(i);
    item.rank = name == "." ? 0 : name == ".." ? 1 : 2;
    item.keyOffset = static_cast<std::uint32_t>(sortKeys_.size());
    AppendSortKey(name, sortKeys_);
    item.keyLength = static_cast<std::uint32_t>(sortKeys_.size() - item.keyOffset);
    item.keyPrefix = KeyPrefix(sortKeys_.data() + item.keyOffset, item.keyLength);
  }

  const char16_t* keys = sortKeys_.data();
  const ListedEntry* entries = listed.data();
  std::sort(sortItems_.begin(), sortItems_.end(),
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

  // Position `at` takes the entry read at sortItems_[at].index. Each cycle of that mapping
  // is followed once, moving every entry straight to its place; a placed position is marked
  // by pointing at itself.
  for (std::size_t start = 0; start < sortItems_.size(); ++start) {
    if (sortItems_[start].index == start) continue;
    ListedEntry first = std::move(listed[start]);
    const ListedFacts firstFacts = listedFacts_[start];
    for (std::size_t at = start;;) {
      const std::size_t from = sortItems_[at].index;
      sortItems_[at].index = static_cast<std::uint32_t>(at);
      if (from == start) {
        listed[at] = std::move(first);
        listedFacts_[at] = firstFacts;
        break;
      }
      listed[at] = std::move(listed[from]);
      listedFacts_[at] = listedFacts_[from];
      at = from;
    }
  }
}

// Keeps a copy of the listed names, for finding the entries' facts by name later.
void LinuxFileServices::KeepListedNames(const std::vector<ListedEntry>& listed) {
  std::size_t nameBytes = 0;
  for (const ListedEntry& entry : listed) nameBytes += entry.name.size();
  listedNames_.reserve(nameBytes);
  for (std::size_t i = 0; i < listed.size(); ++i) {
    listedFacts_[i].nameOffset = static_cast<std::uint32_t>(listedNames_.size());
    listedFacts_[i].nameLength = static_cast<std::uint32_t>(listed[i].name.size());
    listedNames_ += listed[i].name;
  }
}

std::string_view LinuxFileServices::ListedName(const ListedFacts& facts) const {
  return std::string_view(listedNames_).substr(facts.nameOffset, facts.nameLength);
}

// The facts of the entry of the cached folder's last listing that now bears `name`: the
// listed entry of that name, unless it has been renamed since, or the entry the last rename
// gave that name. Callers treat a listing in order, so the search starts where the last one
// ended; an index by name serves callers that jump about.
LinuxFileServices::ListedFacts* LinuxFileServices::FindListedFacts(const std::string& folder,
                                                                   const std::string& name) {
  if (cachedFd_ < 0 || folder != cachedFolder_ || listedFacts_.empty()) return nullptr;
  const auto bears = [&](std::size_t i) {
    const ListedFacts& facts = listedFacts_[i];
    if (facts.renamedAway) return i == renamedFacts_ && !renamedTo_.empty() && name == renamedTo_;
    return ListedName(facts) == name;
  };
  // Callers go through a listing forwards (a run) or backwards (an undo).
  constexpr std::size_t kLookAround = 8;
  const std::size_t end = std::min(listedFacts_.size(), factsHint_ + kLookAround);
  const std::size_t start = factsHint_ > kLookAround ? factsHint_ - kLookAround : 0;
  for (std::size_t i = start; i < end; ++i) {
    if (bears(i)) {
      factsHint_ = i;
      return &listedFacts_[i];
    }
  }
  if (!renamedTo_.empty() && bears(renamedFacts_)) return &listedFacts_[renamedFacts_];
  if (factsByName_.empty()) {
    factsByName_.reserve(listedFacts_.size());
    for (std::size_t i = 0; i < listedFacts_.size(); ++i) {
      factsByName_.emplace(ListedName(listedFacts_[i]), i);
    }
  }
  const auto found = factsByName_.find(std::string_view(name));
  if (found == factsByName_.end() || !bears(found->second)) return nullptr;
  factsHint_ = found->second;
  return &listedFacts_[found->second];
}

// After `name` became `newName` in `folder`: the listed facts follow the entry.
void LinuxFileServices::NoteRenamed(const std::string& folder, const std::string& name,
                                    const std::string& newName) {
  ListedFacts* facts = FindListedFacts(folder, name);
  if (!setAside_.empty() && (!facts || facts->type != DT_REG)) {
    ForgetSetAsideUnder(folder + name + "/");
  }
  if (!facts) return;
  facts->renamedAway = true;
  renamedFacts_ = static_cast<std::size_t>(facts - listedFacts_.data());
  renamedTo_ = newName;
}

std::uint32_t LinuxFileServices::AttributesOf(int dirFd, const std::string& folder,
                                              const std::string& name, unsigned char type,
                                              ListedFacts& facts) {
  struct stat st {};
  bool haveMode = false;
  // A regular file's read only comes from its permission bits, so it needs its mode; other
  // entries need a stat only when the listing did not tell their type.
  if (type == DT_REG || type == DT_UNKNOWN) {
    haveMode = calls_.FStatAt(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (haveMode) type = TypeFromMode(st.st_mode);
  }
  facts.type = type;
  facts.haveMode = haveMode && type == DT_REG;
  facts.mode = st.st_mode & 07777;

  std::uint32_t word = 0;
  if (type == DT_LNK) {
    // A link is a reparse point, and never a folder to enter; its target's kind shows in the
    // directory bit, as a Windows listing reports a link to a folder.
    word = kReparsePoint;
    struct stat target {};
    if (calls_.FStatAt(dirFd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
      word |= kDirectory;
    }
  } else if (type == DT_DIR) {
    word = kDirectory;
    if (auto stored = ReadDosAttrib(dirFd, folder, name)) {
      word |= *stored & (kFlagsFromDosAttrib | kReadOnly);
    }
  } else {
    if (type == DT_REG) {
      if (auto stored = ReadDosAttrib(dirFd, folder, name)) {
        word |= *stored & kFlagsFromDosAttrib;
      } else {
        word |= kArchive;
      }
    } else {
      word |= kArchive;
    }
    if (type == DT_REG && haveMode && (st.st_mode & kWriteBits) == 0) word |= kReadOnly;
  }

  if (name[0] == '.' && !IsDotEntry(name)) word |= kHidden;
  if ((word & kNotNormal) == 0) word |= kNormal;
  return word;
}

long LinuxFileServices::GetXattr(int dirFd, const std::string& folder, const std::string& name,
                                 void* value, std::size_t size) {
  if (!xattrAtMissing_) {
    const long got =
        calls_.GetXattrAt(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kDosAttribName, value, size);
    if (got >= 0 || errno != ENOSYS) return got;
    xattrAtMissing_ = true;
  }
  return calls_.LGetXattr((folder + name).c_str(), kDosAttribName, value, size);
}

int LinuxFileServices::SetXattr(int dirFd, const std::string& folder, const std::string& name,
                                const void* value, std::size_t size) {
  if (!xattrAtMissing_) {
    const int done =
        calls_.SetXattrAt(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kDosAttribName, value, size, 0);
    if (done == 0 || errno != ENOSYS) return done;
    xattrAtMissing_ = true;
  }
  return calls_.LSetXattr((folder + name).c_str(), kDosAttribName, value, size, 0);
}

int LinuxFileServices::RemoveXattr(int dirFd, const std::string& folder, const std::string& name) {
  if (!xattrAtMissing_) {
    const int done = calls_.RemoveXattrAt(dirFd, name.c_str(), AT_SYMLINK_NOFOLLOW, kDosAttribName);
    if (done == 0 || errno != ENOSYS) return done;
    xattrAtMissing_ = true;
  }
  return calls_.LRemoveXattr((folder + name).c_str(), kDosAttribName);
}

std::optional<std::uint32_t> LinuxFileServices::ReadDosAttrib(int dirFd, const std::string& folder,
                                                              const std::string& name) {
  char value[kDosAttribMaxSize];
  const long size = GetXattr(dirFd, folder, name, value, sizeof value);
  if (size <= 0) return std::nullopt;
  return ParseDosAttrib(std::string_view(value, static_cast<std::size_t>(size)));
}

bool LinuxFileServices::CanListFolder(const std::string& folder) {
  if (HasNul(folder)) return false;
  // The walk asks this of the subfolders of the folder it is treating, which is the one
  // listed last: such a subfolder opens relative to it, without resolving its path again.
  int fd = -1;
  if (const std::optional<std::string> name = SubfolderOfCached(folder)) {
    fd = calls_.OpenAt(cachedFd_, name->c_str(), kOpenFolderFlags);
  } else {
    fd = calls_.OpenAt(AT_FDCWD, folder.empty() ? "." : folder.c_str(), kOpenFolderFlags);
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
  Status moved = MoveNoReplace(dir.get(), name, newName);
  if (moved.code == EEXIST && IgnoresCaseFor(dir.get(), name, newName)) {
    moved = MoveThroughTemporary(dir.get(), name, newName);
  }
  if (moved.ok()) NoteRenamed(folder, name, newName);
  return moved;
}

Status LinuxFileServices::MoveNoReplace(int dirFd, const std::string& from, const std::string& to) {
  if (calls_.RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), RENAME_NOREPLACE) == 0) {
    return Status::Success();
  }
  const int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    return MoveWithoutFlag(dirFd, from, to);
  }
  return FailureFor(error);
}

// For file systems that refuse RENAME_NOREPLACE: a file gets its new name as a second hard
// link before the old one goes; a folder's new name is reserved by an empty folder, which the
// rename then replaces. Either way an existing entry makes the first step fail.
Status LinuxFileServices::MoveWithoutFlag(int dirFd, const std::string& from,
                                          const std::string& to) {
  struct stat st {};
  if (calls_.FStatAt(dirFd, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailureFor(errno);
  }
  if (S_ISDIR(st.st_mode)) {
    if (calls_.MkdirAt(dirFd, to.c_str(), S_IRWXU) != 0) return FailureFor(errno);
    if (calls_.RenameAt2(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) {
      const int error = errno;
      calls_.UnlinkAt(dirFd, to.c_str(), AT_REMOVEDIR);
      return FailureFor(error);
    }
    return Status::Success();
  }
  if (calls_.LinkAt(dirFd, from.c_str(), dirFd, to.c_str(), 0) != 0) return FailureFor(errno);
  if (calls_.UnlinkAt(dirFd, from.c_str(), 0) != 0) {
    const int error = errno;
    calls_.UnlinkAt(dirFd, to.c_str(), 0);
    return FailureFor(error);
  }
  return Status::Success();
}

// Whether `newName` collided only because the file system ignores letter case: it leads to
// the very entry being renamed, and no entry bears exactly its bytes.
bool LinuxFileServices::IgnoresCaseFor(int dirFd, const std::string& name,
                                       const std::string& newName) {
  struct stat source {};
  struct stat target {};
  if (calls_.FStatAt(dirFd, name.c_str(), &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (calls_.FStatAt(dirFd, newName.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (source.st_dev != target.st_dev || source.st_ino != target.st_ino) return false;
  return !HoldsExactName(dirFd, newName);
}

bool LinuxFileServices::HoldsExactName(int dirFd, const std::string& name) {
  const int fd = calls_.OpenAt(dirFd, ".", kOpenFolderFlags);
  if (fd < 0) return true;  // cannot tell: assume a real collision
  direntBuffer_.resize(kDirentBufferSize);
  bool found = false;
  for (long filled; !found && (filled = calls_.GetDents64(fd, direntBuffer_.data(),
                                                          direntBuffer_.size())) > 0;) {
    for (long offset = 0; !found && offset < filled;) {
      const char* record = direntBuffer_.data() + offset;
      std::uint16_t recordLength = 0;
      std::memcpy(&recordLength, record + offsetof(struct dirent64, d_reclen), sizeof recordLength);
      found = name == record + offsetof(struct dirent64, d_name);
      offset += recordLength;
    }
  }
  calls_.Close(fd);
  return found;
}

// A case-only rename on a file system that ignores case: through a unique temporary name of
// the same folder, each step never replacing, the first undone when the second fails.
Status LinuxFileServices::MoveThroughTemporary(int dirFd, const std::string& name,
                                               const std::string& newName) {
  std::string temporary;
  Status parked = FailureFor(EEXIST);
  for (int attempt = 0; attempt < 100 && parked.code == EEXIST; ++attempt) {
    temporary = ".quindova-rename-" + std::to_string(calls_.ProcessId()) + "-" +
                std::to_string(++temporaryCounter_);
    parked = MoveNoReplace(dirFd, name, temporary);
  }
  if (!parked.ok()) return parked;
  Status moved = MoveNoReplace(dirFd, temporary, newName);
  if (!moved.ok() && !MoveNoReplace(dirFd, temporary, name).ok()) {
    moved.reason += " (the entry is left as " + temporary + ")";
  }
  return moved;
}

std::optional<mode_t> LinuxFileServices::ModeInStep(mode_t mode, std::uint32_t word) {
  const mode_t permissions = mode & 07777;
  if (word & kReadOnly) return permissions & ~kWriteBits;
  if (permissions & kWriteBits) return permissions;
  if (!umask_) umask_ = calls_.CurrentUmask();
  mode_t added = ((permissions & kReadBits) >> 1) & ~*umask_;
  if (added == 0) added = S_IWUSR & ~*umask_;
  if (added == 0) return std::nullopt;
  return permissions | added;
}

int LinuxFileServices::ChangeMode(int dirFd, const std::string& name, mode_t mode) {
  if (!fchmodat2Missing_) {
    const int done = calls_.FChmodAt2(dirFd, name.c_str(), mode, AT_SYMLINK_NOFOLLOW);
    if (done == 0 || errno != ENOSYS) return done;
    fchmodat2Missing_ = true;
  }
  // Without fchmodat2 the call follows links; the caller has made sure this is no link.
  return calls_.FChmodAt(dirFd, name.c_str(), mode);
}

Status LinuxFileServices::SetAttributes(const std::string& folder, const std::string& name,
                                        std::uint32_t word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  word &= kSettableFlags;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  const std::string text = FormatDosAttrib(word);

  // The listing has just looked at the entry: when the new flags leave its permission bits
  // as they are, writing them is all there is to do. (Should the entry have become a link
  // since, the kernel refuses user attributes on it and nothing changes.)
  ListedFacts* facts = FindListedFacts(folder, name);
  if (facts && KeepsPermissions(*facts, word)) {
    if (SetXattr(dir.get(), folder, name, text.data(), text.size()) != 0) return FailureFor(errno);
    return Status::Success();
  }

  struct stat st {};
  if (calls_.FStatAt(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailureFor(errno);
  }
  if (S_ISLNK(st.st_mode)) return Status::Failure(EPERM, "symbolic link");

  // Only a regular file's permission bits follow read only; a folder's never change, since
  // that could stop the run from renaming inside it.
  mode_t newMode = st.st_mode & 07777;
  if (S_ISREG(st.st_mode)) {
    const std::optional<mode_t> inStep = ModeInStep(st.st_mode, word);
    if (!inStep) return Status::Failure(EACCES, "umask forbids write permission");
    newMode = *inStep;
  }
  const bool modeChanges = newMode != (st.st_mode & 07777);

  // The earlier value, to put back should the mode change fail after the new value is set.
  char previous[kDosAttribMaxSize];
  long previousSize = -1;
  if (modeChanges) previousSize = GetXattr(dir.get(), folder, name, previous, sizeof previous);

  if (SetXattr(dir.get(), folder, name, text.data(), text.size()) != 0) return FailureFor(errno);
  if (modeChanges && ChangeMode(dir.get(), name, newMode) != 0) {
    const int error = errno;
    if (previousSize >= 0) {
      SetXattr(dir.get(), folder, name, previous, static_cast<std::size_t>(previousSize));
    } else {
      RemoveXattr(dir.get(), folder, name);
    }
    return FailureFor(error);
  }
  if (facts) {
    facts->type = TypeFromMode(st.st_mode);
    facts->haveMode = S_ISREG(st.st_mode);
    facts->mode = newMode;
  }
  return Status::Success();
}

// Whether, by what the listing saw, the flags `word` leave the entry's permission bits as
// they are: always for a folder, for a regular file when they are in step already.
bool LinuxFileServices::KeepsPermissions(const ListedFacts& facts, std::uint32_t word) {
  if (facts.type == DT_DIR) return true;
  if (facts.type != DT_REG || !facts.haveMode) return false;
  const std::optional<mode_t> inStep = ModeInStep(facts.mode, word);
  return inStep && *inStep == facts.mode;
}

}  // namespace quindova::platform::linux_fs

namespace quindova::platform {

FileServices& SystemFileServices() {
  static linux_fs::LinuxFileServices services(linux_fs::RealSystemCalls());
  return services;
}

}  // namespace quindova::platform
