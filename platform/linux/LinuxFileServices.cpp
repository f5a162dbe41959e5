#include "platform/linux/LinuxFileServices.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/resource.h>

#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <future>
#include <limits>
#include <string_view>
#include <system_error>

#include "platform/WindowsNames.h"
#include "platform/linux/SystemErrors.h"

namespace quindova::platform::linux_fs {
namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool IsOutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

// The volume the open folder `fd` lies on, as its file system names it: statfs's f_fsid,
// which ext4, btrfs and the kernel's NTFS driver derive from the volume's UUID or serial
// number, so that a disk plugged in again, or an image mounted through another loop device,
// is the same volume. Where the file system gives the device number there (XFS, FAT), which
// a replug changes, or nothing (FUSE, as ntfs-3g), 0: the volume is not known, and a file is
// told by its number in the folder the journal names.
std::uint64_t VolumeIdentity(SystemCalls& calls, int fd) {
  struct statfs fs {};
  struct stat st {};
  if (calls.FStatFs(fd, &fs) != 0 || calls.FStatAt(fd, "", &st, AT_EMPTY_PATH) != 0) return 0;
  int halves[2];
  static_assert(sizeof halves == sizeof fs.f_fsid);
  std::memcpy(halves, &fs.f_fsid, sizeof halves);
  const std::uint64_t id = std::uint64_t{static_cast<std::uint32_t>(halves[0])} |
                           std::uint64_t{static_cast<std::uint32_t>(halves[1])} << 32;
  return id == static_cast<std::uint64_t>(st.st_dev) ? 0 : id;
}

// The inode flags that make the kernel refuse renaming an entry and changing its attributes,
// whoever asks (root too): immutable, and append only. In a folder, append only also refuses
// renaming its entries.
constexpr std::uint32_t kUnchangeableFlags = FS_IMMUTABLE_FL | FS_APPEND_FL;

// Whether the open file or folder `fd` carries such a flag; false where the file system
// keeps no such flags.
bool CarriesUnchangeableFlag(SystemCalls& calls, int fd) {
  std::uint32_t flags = 0;
  return calls.Ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & kUnchangeableFlags) != 0;
}

// The same for the entry `name` of the folder `dirFd`, whose mode is `mode`. Only files and
// folders are opened to ask: opening a device or a pipe may do something.
bool EntryCarriesUnchangeableFlag(SystemCalls& calls, int dirFd, const std::string& name,
                                  mode_t mode) {
  if (!S_ISREG(mode) && !S_ISDIR(mode)) return false;
  const int fd =
      calls.OpenAt(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;  // it cannot be told: the change itself will say
  const bool carries = CarriesUnchangeableFlag(calls, fd);
  calls.Close(fd);
  return carries;
}

// Why a folder could not be opened or read: a path that leads to no folder, or the error.
Status ListingFailure(int error) {
  if (error == ENOENT || error == ENOTDIR) return Status::NoFolder();
  return FailureFor(error);
}

// A name that the entry may be given: one entry of the same folder, nothing more.
Status CheckNameForm(const std::string& name) {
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

// How many listed folders stay open at most, and how many of their entries are kept beside
// the newest listing: room for a walk's group of small folders listed ahead of their
// treatment, while a huge folder's facts are let go once another folder is listed.
constexpr std::size_t kMostKeptFolders = 80;
constexpr std::size_t kKeptEntries = 65536;

// The descriptors one instance holds at once besides its kept folders, at most: a folder
// opened for one call, for a probe or on a long path's way down, and an entry or a listing
// that a store or a rename opens.
constexpr std::size_t kPassingDescriptors = 3;

// The descriptors left to the file services out of `limit`: the rest of the process keeps
// some open (standard streams, the journal, libraries, a window system's connections), more
// where it may hold many.
std::size_t DescriptorsForFolders(std::size_t limit) {
  const std::size_t reserved = 16 + limit / 16;
  return limit > reserved ? limit - reserved : 0;
}

// The fewest entries a listing hands to a further thread: below this, starting one costs
// more than it saves.
constexpr std::size_t kEntriesPerListingSlice = 2048;
// The fewest entries whose words a listing may hand out after the names: a folder this big
// is changed in several durable batches, the first of which can start meanwhile.
constexpr std::size_t kEntriesForWordsAhead = 8192;

// A listed folder kept open, with what its listing learned.
struct LinuxFileServices::KeptFolder {
  KeptFolder(SystemCalls& calls, ListingScratch& scratch, std::string folderPath, int folderFd)
      : path(std::move(folderPath)), fd(folderFd), listing(calls, scratch) {}
  const std::string path;
  const int fd;
  VolumeKind volume = VolumeKind::kOther;
  FolderListing listing;
  std::shared_ptr<WordsReadAhead> wordsAhead;  // while its words are read after the names
};

// A folder's descriptor for one operation: a kept folder's, or one opened for the operation
// and closed after it.
class LinuxFileServices::FolderFd {
 public:
  FolderFd(SystemCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  explicit FolderFd(SystemCalls& calls, KeptFolder& kept)
      : calls_(calls), fd_(kept.fd), kept_(&kept) {}
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() {
    if (!kept_ && fd_ >= 0) calls_.Close(fd_);
  }
  int get() const { return fd_; }
  KeptFolder* kept() const { return kept_; }

 private:
  SystemCalls& calls_;
  int fd_;
  KeptFolder* kept_ = nullptr;
};

LinuxFileServices::Stores::Stores(SystemCalls& calls)
    : xattrs(calls),
      dosAttrib(calls, xattrs),
      ntfs(calls, xattrs, "system.ntfs_attrib_be", XattrWordStore::ByteOrder::kBigEndian),
      smb(calls, xattrs, "user.cifs.dosattrib", XattrWordStore::ByteOrder::kLittleEndian),
      fat(calls) {}

AttributeStore& LinuxFileServices::Stores::For(VolumeKind kind) {
  switch (kind) {
    case VolumeKind::kNtfs:
      return ntfs;
    case VolumeKind::kSmb:
      return smb;
    case VolumeKind::kFat:
      return fat;
    case VolumeKind::kOther:
      break;
  }
  return dosAttrib;
}

LinuxFileServices::LinuxFileServices(SystemCalls& calls)
    : calls_(calls), stores_(calls), rename_(calls) {
  ShareListings(1);
}

LinuxFileServices::~LinuxFileServices() { ForgetAll(true); }

LinuxFileServices::KeptFolder* LinuxFileServices::FindKept(const std::string& folder) {
  if (lastUsed_ && lastUsed_->path == folder) return lastUsed_;
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
    if ((*it)->path == folder) return lastUsed_ = it->get();
  }
  return nullptr;
}

void LinuxFileServices::Forget(std::size_t index, bool cancel) {
  KeptFolder& kept = *kept_[index];
  if (kept.wordsAhead) {
    // Its thread reads through the folder's descriptor and the listing's facts.
    if (cancel) {
      kept.wordsAhead->Cancel();
    } else {
      kept.wordsAhead->Finish();
    }
  }
  if (lastUsed_ == &kept) lastUsed_ = nullptr;
  calls_.Close(kept.fd);
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(index));
}

void LinuxFileServices::ForgetAll(bool cancel) {
  while (!kept_.empty()) Forget(kept_.size() - 1, cancel);
}

// The run is over: nobody waits for words still being read.
void LinuxFileServices::ForgetFolders() { ForgetAll(true); }

void LinuxFileServices::ForgetFoldersUnder(const std::string& path) {
  for (std::size_t i = kept_.size(); i-- > 0;) {
    if (kept_[i]->path.starts_with(path)) Forget(i);
  }
}

// Keeps the folder just listed, letting the oldest go while too many folders or entries are
// kept.
void LinuxFileServices::Keep(std::unique_ptr<KeptFolder> folder) {
  kept_.push_back(std::move(folder));
  lastUsed_ = kept_.back().get();
  std::size_t entries = 0;
  for (const auto& kept : kept_) entries += kept->listing.size();
  while (kept_.size() > 1 &&
         (kept_.size() > keptFolders_ || entries - lastUsed_->listing.size() > kKeptEntries)) {
    entries -= kept_.front()->listing.size();
    Forget(0);
  }
}

// Opens `folder` by its path; when this process has no descriptor left, the kept folders
// are let go and the open is tried once more.
int LinuxFileServices::OpenFolderOfPath(const std::string& folder) {
  if (HasNul(folder)) {
    errno = EINVAL;
    return -1;
  }
  int fd = OpenFromNearestKept(folder);
  if (fd < 0 && IsOutOfDescriptors(errno) && !kept_.empty()) {
    ForgetAll();
    fd = OpenFromNearestKept(folder);
  }
  return fd;
}

// The walk opens a folder soon after listing the one above it: the rest of the path is
// resolved from there.
int LinuxFileServices::OpenFromNearestKept(const std::string& folder) {
  const KeptFolder* nearest = nullptr;
  for (const auto& kept : kept_) {
    const std::string& path = kept->path;
    if (path.size() < folder.size() && (path.empty() || path.back() == '/') &&
        folder.starts_with(path) && (!nearest || path.size() > nearest->path.size())) {
      nearest = kept.get();
    }
  }
  if (!nearest) return OpenFolderBelow(AT_FDCWD, folder);
  return OpenFolderBelow(nearest->fd, std::string_view(folder).substr(nearest->path.size()));
}

// Opens the folder at `rest` from the open folder `fd` (AT_FDCWD: the current folder). A path
// too long for one call is followed a part at a time, each part ending at a slash, through
// descriptors that only find the way (which needs no read permission, as a path does not).
int LinuxFileServices::OpenFolderBelow(int fd, std::string_view rest) {
  constexpr std::size_t kLongestPath = PATH_MAX - 1;  // the kernel's limit, less the NUL
  int at = fd;
  const auto letGo = [&] {
    if (at == fd) return;
    const int error = errno;
    calls_.Close(at);
    errno = error;
  };
  std::string part;
  while (rest.size() > kLongestPath) {
    const std::size_t slash = rest.rfind('/', kLongestPath - 1);
    if (slash == std::string_view::npos) {
      letGo();
      errno = ENAMETOOLONG;
      return -1;
    }
    part.assign(rest.substr(0, slash + 1));
    const int next = calls_.OpenAt(at, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    letGo();
    if (next < 0) return -1;
    at = next;
    rest.remove_prefix(slash + 1);
  }
  part.assign(rest.empty() ? std::string_view(".") : rest);
  const int opened = calls_.OpenAt(at, part.c_str(), kOpenFolderFlags);
  letGo();
  return opened;
}

LinuxFileServices::FolderFd LinuxFileServices::OpenFolder(const std::string& folder) {
  if (KeptFolder* kept = FindKept(folder)) return FolderFd(calls_, *kept);
  return FolderFd(calls_, OpenFolderOfPath(folder));
}

VolumeKind LinuxFileServices::VolumeOf(const FolderFd& dir, const std::string& folder) {
  if (dir.kept()) return dir.kept()->volume;
  return ProbeVolume(calls_, stores_.xattrs, dir.get(), folder);
}

std::vector<ListedEntry> LinuxFileServices::ListFolder(const std::string& folder,
                                                       const std::string& mask, Status& status) {
  return List(folder, mask, status, nullptr);
}

std::vector<ListedEntry> LinuxFileServices::ListFolderEarly(const std::string& folder,
                                                            const std::string& mask, Status& status,
                                                            std::shared_ptr<WordsToCome>& later,
                                                            WordOrder order) {
  later.reset();
  return List(folder, mask, status, &later, order);
}

std::vector<ListedEntry> LinuxFileServices::List(const std::string& folder, const std::string& mask,
                                                 Status& status,
                                                 std::shared_ptr<WordsToCome>* later,
                                                 WordOrder order) {
  status = Status::Success();
  // A folder listed again is listed afresh: what was learned of it before may be stale.
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    if (kept_[i]->path == folder) {
      Forget(i);
      break;
    }
  }
  if (HasNul(folder)) {
    status = Status::NoFolder();
    return {};
  }
  const int fd = OpenFolderOfPath(folder);
  if (fd < 0) {
    status = ListingFailure(errno);
    return {};
  }
  auto kept = std::make_unique<KeptFolder>(calls_, scratch_, folder, fd);
  kept->volume = ProbeVolume(calls_, stores_.xattrs, fd, folder);

  FolderListing& listing = kept->listing;
  int error = 0;
  std::vector<ListedEntry> listed = listing.Read(fd, mask, error);
  if (error != 0) {
    calls_.Close(fd);
    status = FailureFor(error);
    return {};
  }
  // Every entry's identity: the folder's volume, the inode number the listing gave.
  const std::uint64_t volume = VolumeIdentity(calls_, fd);
  for (ListedEntry& entry : listed) entry.identity.volume = volume;
  listing.Sort(listed);
  if (later && (kept->wordsAhead = ReadWordsAhead(*kept, listed, order))) {
    *later = kept->wordsAhead;
  } else {
    ReadWords(kept->volume, fd, folder, listing, listed);
  }
  Keep(std::move(kept));
  return listed;
}

// Starts reading the words of a big folder's entries on a thread of its own, when another
// thread is free to treat the first ones meanwhile; null when the words are to be read now.
// A symbolic link's word tells whether its target is a folder, which a rename of an earlier
// entry could change: those words are read at once, and a listing that does not tell every
// entry's type is read whole.
std::shared_ptr<WordsReadAhead> LinuxFileServices::ReadWordsAhead(KeptFolder& kept,
                                                                  std::vector<ListedEntry>& listed,
                                                                  WordOrder order) {
  const std::size_t count = listed.size();
  if (listingThreads_ < 2 || count < kEntriesForWordsAhead) return nullptr;
  FolderListing& listing = kept.listing;
  for (std::size_t i = 0; i < count; ++i) {
    if (listing.FactsAt(i).type == DT_UNKNOWN) return nullptr;
  }
  std::vector<std::uint32_t> words(count);
  std::vector<std::uint8_t> shared(count);
  std::vector<std::uint8_t> known(count);
  AttributeStore& store = stores_.For(kept.volume);
  for (std::size_t i = 0; i < count; ++i) {
    ListedFacts& facts = listing.FactsAt(i);
    if (facts.type != DT_LNK) continue;
    words[i] = store.ReadWord({kept.fd, kept.path, listed[i].name}, facts);
    shared[i] = facts.shared;
    known[i] = 1;
  }
  auto ahead = std::make_shared<WordsReadAhead>(std::move(words), std::move(shared),
                                                std::move(known), order);
  auto own = std::make_shared<Stores>(calls_);
  try {
    ahead->Start([own, &listing, &kept, name = std::string()](std::size_t i,
                                                              bool& isShared) mutable {
      ListedFacts& facts = listing.FactsAt(i);
      name.assign(listing.NameAt(i));
      const std::uint32_t word = own->For(kept.volume).ReadWord({kept.fd, kept.path, name}, facts);
      isShared = facts.shared;
      return word;
    });
  } catch (const std::system_error&) {
    return nullptr;  // no thread to spare: the words are read now
  }
  return ahead;
}

// Each of `threads` instances at work keeps at most its share of the descriptors.
void LinuxFileServices::ShareListings(unsigned threads) {
  listingThreads_ = std::max(threads, 1u);
  const std::size_t share = DescriptorsForFolders(OpenFileLimit()) / listingThreads_;
  keptFolders_ = std::clamp<std::size_t>(
      share > kPassingDescriptors ? share - kPassingDescriptors : 1, 1, kMostKeptFolders);
  while (kept_.size() > keptFolders_) Forget(0);
}

unsigned LinuxFileServices::MostInstancesAtOnce() {
  const std::size_t each = kPassingDescriptors + 1;  // with one kept folder
  return static_cast<unsigned>(std::clamp<std::size_t>(
      DescriptorsForFolders(OpenFileLimit()) / each, 1, std::numeric_limits<unsigned>::max()));
}

std::size_t LinuxFileServices::OpenFileLimit() {
  struct rlimit limit {};
  if (calls_.GetOpenFileLimit(&limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::size_t>::max() / 2;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

// Fills in the words of the entries just read from `folder`, open as `dirFd`. A big
// folder's entries are read in slices, each on a thread with stores of its own: every word
// is read before the folder's first change, as when one thread reads them all.
void LinuxFileServices::ReadWords(VolumeKind volume, int dirFd, const std::string& folder,
                                  FolderListing& listing, std::vector<ListedEntry>& listed) {
  const auto readSlice = [&](AttributeStore& store, std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
      ListedFacts& facts = listing.FactsAt(i);
      listed[i].attributes = store.ReadWord({dirFd, folder, listed[i].name}, facts);
      listed[i].mayBeShared = facts.shared;
    }
  };
  const std::size_t count = listed.size();
  const std::size_t slices =
      std::min<std::size_t>(listingThreads_, count / kEntriesPerListingSlice);
  if (slices < 2) return readSlice(stores_.For(volume), 0, count);

  const std::size_t sliceSize = (count + slices - 1) / slices;
  std::vector<std::future<void>> others;
  for (std::size_t first = sliceSize; first < count; first += sliceSize) {
    const std::size_t end = std::min(count, first + sliceSize);
    others.push_back(std::async(std::launch::async, [&, first, end] {
      Stores own(calls_);
      readSlice(own.For(volume), first, end);
    }));
  }
  // Every slice is waited for, even when one failed, before the listing is used.
  std::exception_ptr failure;
  try {
    readSlice(stores_.For(volume), 0, sliceSize);
  } catch (...) {
    failure = std::current_exception();
  }
  for (std::future<void>& other : others) {
    try {
      other.get();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
}

// The walk asks this of the subfolders ("<parent>name/") of a folder it listed: such a
// subfolder opens relative to that folder, without resolving its path again.
Status LinuxFileServices::ProbeFolder(const std::string& folder) {
  if (HasNul(folder)) return Status::NoFolder();
  const int fd = OpenFolderOfPath(folder);
  if (fd < 0) return ListingFailure(errno);
  calls_.Close(fd);
  return Status::Success();
}

// The same rename fails on Windows; made here, it would leave an entry that Windows can
// neither open, rename nor delete.
Status LinuxFileServices::CheckNameOnVolume(VolumeKind volume, const std::string& newName) {
  if (KeepsWindowsNames(volume) && !IsValidWindowsName(newName)) {
    return Status::Failure(EINVAL, kNotAValidWindowsName);
  }
  return Status::Success();
}

Status LinuxFileServices::CheckNewName(const std::string& folder, const std::string& newName) {
  if (Status valid = CheckNameForm(newName); !valid.ok()) return valid;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  return CheckNameOnVolume(VolumeOf(dir, folder), newName);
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
  if (Status valid = CheckNameForm(newName); !valid.ok()) return valid;

  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  const VolumeKind volume = VolumeOf(dir, folder);
  if (Status valid = CheckNameOnVolume(volume, newName); !valid.ok()) return valid;
  ListedFacts* facts = dir.kept() ? dir.kept()->listing.Find(name) : nullptr;
  const bool mayBeFolder = !facts || facts->type != DT_REG;
  Status moved = rename_.Move(dir.get(), name, newName, IgnoresLetterCase(volume));
  if (!moved.ok()) return moved;
  if (facts) dir.kept()->listing.NoteRenamed(*facts, newName);
  // A renamed folder's old path names nothing now, whatever was listed under it.
  if (mayBeFolder) ForgetFoldersUnder(folder + name + '/');
  return moved;
}

Status LinuxFileServices::SetAttributes(const std::string& folder, const std::string& name,
                                        std::uint32_t word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  AttributeStore& store = stores_.For(VolumeOf(dir, folder));
  // What the folder's listing saw of the entry that now bears `name`, when it is kept.
  ListedFacts* facts = dir.kept() ? dir.kept()->listing.Find(name) : nullptr;
  return store.SetFlags({dir.get(), folder, name}, word & kSettableFlags, facts);
}

// Calls `use(store, entry)` with the store of `folder` and its entry `name`.
template <typename Use>
Status LinuxFileServices::WithStore(const std::string& folder, const std::string& name, Use use) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  return use(stores_.For(VolumeOf(dir, folder)), EntryAt{dir.get(), folder, name});
}

Status LinuxFileServices::ReadStoredFlags(const std::string& folder, const std::string& name,
                                          StoredFlags& now) {
  return WithStore(folder, name, [&](AttributeStore& store, const EntryAt& entry) {
    return store.ReadState(entry, now);
  });
}

Status LinuxFileServices::PlanFlags(const std::string& folder, const std::string& name,
                                    std::uint32_t word, StoredFlags& before, StoredFlags& after) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  // What the folder's listing saw of the entry, when it is kept.
  const ListedFacts* facts = dir.kept() ? dir.kept()->listing.Find(name) : nullptr;
  return stores_.For(VolumeOf(dir, folder))
      .PlanState({dir.get(), folder, name}, word & kSettableFlags, facts, before, after);
}

Status LinuxFileServices::WriteStoredFlags(const std::string& folder, const std::string& name,
                                           const StoredFlags& state) {
  return WithStore(folder, name, [&](AttributeStore& store, const EntryAt& entry) {
    return store.WriteState(entry, state);
  });
}

Status LinuxFileServices::CheckRenameAccess(const std::string& folder, const std::string& name) {
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  // The rename needs to write into the folder and look names up in it, judged for the
  // effective user and groups (a read-only volume refuses root too).
  if (calls_.FAccessAt(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return FailureFor(errno);
  struct stat entry {};
  const bool entryKnown = calls_.FStatAt(dir.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  if (CarriesUnchangeableFlag(calls_, dir.get()) ||
      (entryKnown && EntryCarriesUnchangeableFlag(calls_, dir.get(), name, entry.st_mode))) {
    return FailureFor(EPERM);
  }
  // In a folder with the sticky bit (as /tmp) only the owner of the entry or of the folder,
  // or root, may rename an entry.
  struct stat folderStat {};
  if (calls_.FStatAt(dir.get(), ".", &folderStat, 0) != 0 || !(folderStat.st_mode & S_ISVTX)) {
    return Status::Success();
  }
  const uid_t user = calls_.EffectiveUserId();
  if (user != 0 && user != folderStat.st_uid && entryKnown && entry.st_uid != user) {
    return FailureFor(EPERM);
  }
  return Status::Success();
}

Status LinuxFileServices::CheckAttributesAccess(const std::string& folder, const std::string& name,
                                                std::uint32_t flags) {
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return FailureFor(errno);
  // Only where the flags live in user.DOSATTRIB and the permission bits is the answer known
  // without trying: the volumes that keep a Windows word answer for themselves.
  if (VolumeOf(dir, folder) != VolumeKind::kOther) return Status::Success();
  struct stat st {};
  if (calls_.FStatAt(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return FailureFor(errno);
  }
  // User attributes are kept on files and folders alone, on a folder with the sticky bit
  // written by its owner alone, and otherwise with the right to write the entry; a file's
  // permission bits follow read only, and only its owner may change them (root aside).
  const uid_t user = calls_.EffectiveUserId();
  const bool owner = user == 0 || user == st.st_uid;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return FailureFor(EPERM);
  if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && !owner) return FailureFor(EPERM);
  if (EntryCarriesUnchangeableFlag(calls_, dir.get(), name, st.st_mode)) return FailureFor(EPERM);
  const bool writable = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  const bool modeChanges = S_ISREG(st.st_mode) && writable == ((flags & kReadOnly) != 0);
  // An owner clearing read only is given the right to write before the attribute is written.
  const bool ownerGivesWrite = modeChanges && !writable && owner;
  if (!ownerGivesWrite && calls_.FAccessAt(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
    return FailureFor(errno);
  }
  if (modeChanges && !owner) return FailureFor(EPERM);
  return Status::Success();
}

std::optional<std::int64_t> LinuxFileServices::BirthTime(const std::string& folder,
                                                         const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || HasNul(name)) return std::nullopt;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return std::nullopt;
  struct statx st {};
  if (calls_.StatxAt(dir.get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st) != 0 ||
      !(st.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return std::int64_t{st.stx_btime.tv_sec} * 1000000000 + st.stx_btime.tv_nsec;
}

std::optional<FileIdentity> LinuxFileServices::IdentityOf(const std::string& folder,
                                                          const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || HasNul(name)) return std::nullopt;
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() < 0) return std::nullopt;
  struct stat st {};
  if (calls_.FStatAt(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // An entry on another volume than its folder's (a mount point) has its own.
  struct stat folderStat {};
  std::uint64_t volume = 0;
  if (calls_.FStatAt(dir.get(), "", &folderStat, AT_EMPTY_PATH) == 0 &&
      folderStat.st_dev == st.st_dev) {
    volume = VolumeIdentity(calls_, dir.get());
  } else {
    volume = st.st_dev;
  }
  return FileIdentity{volume, static_cast<std::uint64_t>(st.st_ino)};
}

std::uint32_t LinuxFileServices::WordWithFlags(const std::string& folder, const std::string& name,
                                               std::uint32_t listed, std::uint32_t flags) {
  const FolderFd dir = OpenFolder(folder);
  if (dir.get() >= 0 && VolumeOf(dir, folder) == VolumeKind::kOther) {
    return DosAttribStore::WordWithFlags(name, listed, flags);
  }
  return FileServices::WordWithFlags(folder, name, listed, flags);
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
