#pragma once
// The file services the batch run needs, as one narrow interface. The run sees folders as
// path texts ending in the platform's separator (platform/Paths.h), or empty for the
// process's current folder, and names as UTF-8 text (on Windows WTF-8, so that any name the
// file system holds has one exact form). Each platform provides one implementation; tests
// run the same cases against it on real folders.

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quindova::platform {

// Bits of the attribute word, with the values a Windows listing reports.
enum AttributeBit : std::uint32_t {
  kReadOnly = 1,
  kHidden = 2,
  kSystem = 4,
  kVolumeLabel = 8,
  kDirectory = 16,
  kArchive = 32,
  kNormal = 128,
  kReparsePoint = 1024,
  kNotContentIndexed = 8192,
};

// Which file an entry is, whatever name it bears: on Linux the volume as its file system
// names it (a UUID-derived f_fsid) and the inode number, on Windows the volume serial
// number and file ID. The volume is zero where it cannot be told apart across mounts; both
// are zero when the platform cannot tell at all.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;

  bool known() const { return volume != 0 || file != 0; }
  auto operator<=>(const FileIdentity&) const = default;
};

// Whether `a` and `b` may be one file: the same file number, on the same volume where both
// volumes are known.
inline bool MayBeSameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.file == b.file && (a.volume == 0 || b.volume == 0 || a.volume == b.volume);
}

// An entry's flags as its file system keeps them, so that writing them back gives the entry
// the very bytes it had: parts that are written one after another (on a Linux file system
// of its own the user.DOSATTRIB bytes, then the permission bits; where the volume keeps the
// Windows attribute word, that word), each present or not.
struct StoredPart {
  bool present = false;
  std::string bytes;
  friend bool operator==(const StoredPart&, const StoredPart&) = default;
};
struct StoredFlags {
  std::vector<StoredPart> parts;
  friend bool operator==(const StoredFlags&, const StoredFlags&) = default;
};

// One entry of a folder listing.
struct ListedEntry {
  std::string name;              // the entry's name without folder, byte for byte
  std::uint32_t attributes = 0;  // the entry's attribute word
  // A file that may bear further names in other folders (hard links), so that treating one
  // of those can change its word. Said whenever the platform cannot rule it out.
  bool mayBeShared = false;
  FileIdentity identity;  // as the listing tells it; unknown where it cannot
};

// The outcome of one file operation: success, or a system error code with a short plain
// reason ("name exists", "empty name", or the system's error text).
struct Status {
  // The code of a listing or probe of a path that leads to no folder (nothing bears it, or
  // not a folder), the same on every platform: such a folder holds nothing to treat, unlike
  // one that is there but cannot be read.
  static constexpr int kNoFolder = -2;

  int code = 0;
  std::string reason;

  bool ok() const { return code == 0; }
  bool noFolder() const { return code == kNoFolder; }
  static Status Success() { return {}; }
  static Status Failure(int code, std::string reason) { return {code, std::move(reason)}; }
  static Status NoFolder() { return {kNoFolder, "no such folder"}; }
};

// The flags SetAttributes sets.
inline constexpr std::uint32_t kSettableAttributes = kReadOnly | kHidden | kSystem | kArchive;

// `word` with the normal bit as Windows gives it: set when no other bit that counts is.
std::uint32_t WithNormalBit(std::uint32_t word);

// The order in which a listing's words are read when they come after its entries: a run
// treats a folder from its first entry on, an undo takes its changes back from the last.
enum class WordOrder { kFromTheStart, kFromTheEnd };

// The words of a listing whose entries came before them (FileServices::ListFolderEarly),
// read on another thread in the listing's order, or from its end backwards.
class WordsToCome {
 public:
  virtual ~WordsToCome() = default;
  // Gives the first `count` entries of the listing they came with, in the order the words
  // are read (entries [0, count), or from the end the last `count`), their words and
  // mayBeShared, waiting until those are read.
  virtual void Fill(std::vector<ListedEntry>& entries, std::size_t count) = 0;
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  // The entries of `folder` whose names match `mask`, read whole before returning, in the
  // order of the platform's listing: on Windows as the system returns them; on Linux "." and
  // ".." first when the mask matches them, then the rest in ordinal order of their
  // upper-cased names, as NTFS orders them. `status` tells whether the whole folder was
  // read: a folder that cannot be read lists nothing and says why, never passes for an empty
  // one; Status::NoFolder() when no folder bears the path.
  virtual std::vector<ListedEntry> ListFolder(const std::string& folder, const std::string& mask,
                                              Status& status) = 0;

  // The same, except that a big folder's entries may come before their words, where this
  // instance is one of several threads at work (ShareListings): `later` then reads the words
  // on a thread of its own, in `order`, while the caller starts on the first entries (or the
  // last), and an entry's word is known once later->Fill has reached it. Every word reads as at the
  // listing, except that an entry with mayBeShared may show flags the caller gave one of the file's
  // other names since. `later` is left empty when the words came with the entries.
  virtual std::vector<ListedEntry> ListFolderEarly(const std::string& folder,
                                                   const std::string& mask, Status& status,
                                                   std::shared_ptr<WordsToCome>& later,
                                                   WordOrder order = WordOrder::kFromTheStart) {
    (void)order;
    later.reset();
    return ListFolder(folder, mask, status);
  }

  // The same, for callers to whom a folder that cannot be read has nothing to give.
  std::vector<ListedEntry> ListFolder(const std::string& folder, const std::string& mask) {
    Status ignored;
    return ListFolder(folder, mask, ignored);
  }

  // Whether `folder` can be listed at all (it then holds at least "." and ".."): success, or
  // why not (Status::NoFolder() when no folder bears the path).
  virtual Status ProbeFolder(const std::string& folder) = 0;
  bool CanListFolder(const std::string& folder) { return ProbeFolder(folder).ok(); }

  // Whether an entry of `folder` bears `name` (a link counts as itself, never followed).
  virtual bool Exists(const std::string& folder, const std::string& name) = 0;

  // Gives the entry `name` of `folder` the name `newName` in the same folder; never replaces
  // another entry. A `newName` equal to `name` asks for nothing and succeeds.
  virtual Status RenameNoReplace(const std::string& folder, const std::string& name,
                                 const std::string& newName) = 0;

  // The refusal RenameNoReplace would give `newName` in `folder` for the name alone (its
  // form, or a name the folder's volume cannot hold), without renaming anything; success
  // when the name itself would do.
  virtual Status CheckNewName(const std::string& folder, const std::string& newName) = 0;

  // Makes `word` (a subset of read only, hidden, system, archive) the flags of the entry
  // itself, never of a link's target. Nothing is half-changed on failure.
  virtual Status SetAttributes(const std::string& folder, const std::string& name,
                               std::uint32_t word) = 0;

  // The flags of the entry `name` of `folder` as its file system keeps them. Fails where
  // the platform keeps no record of its own beyond the word.
  virtual Status ReadStoredFlags(const std::string& folder, const std::string& name,
                                 StoredFlags& now) {
    (void)folder, (void)name, (void)now;
    return Status::Failure(ENOTSUP, "no stored flags");
  }

  // The stored flags of the entry now (`before`), and those SetAttributes with `word` would
  // leave (`after`, equal to `before` when it would write nothing); changes nothing.
  virtual Status PlanFlags(const std::string& folder, const std::string& name, std::uint32_t word,
                           StoredFlags& before, StoredFlags& after) {
    (void)word, (void)after;
    return ReadStoredFlags(folder, name, before);
  }

  // Gives the entry `state`, read by ReadStoredFlags, byte for byte: only the parts that
  // differ from the entry's are written, and never on a link's target.
  virtual Status WriteStoredFlags(const std::string& folder, const std::string& name,
                                  const StoredFlags& state) {
    (void)folder, (void)name, (void)state;
    return Status::Failure(ENOTSUP, "no stored flags");
  }

  // The questions a preview asks to foresee what a change would meet, without making it.

  // The refusal a rename of the entry `name` of `folder` would meet for lack of access, asked
  // as the rename asks it: for this process's effective user and groups, so that a preview
  // run by an ordinary user never gets the answer root would get. Success when nothing of
  // that kind stands in the way, or where the platform cannot tell.
  virtual Status CheckRenameAccess(const std::string& folder, const std::string& name) {
    (void)folder;
    (void)name;
    return Status::Success();
  }

  // The same for making `flags` the flags of the entry `name` of `folder`.
  virtual Status CheckAttributesAccess(const std::string& folder, const std::string& name,
                                       std::uint32_t flags) {
    (void)folder;
    (void)name;
    (void)flags;
    return Status::Success();
  }

  // The file that the entry `name` of `folder` is (also for "." and ".."), the same for
  // every name of a file with hard links; none where the platform cannot tell.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& folder,
                                                 const std::string& name) {
    (void)folder;
    (void)name;
    return std::nullopt;
  }

  // When the file that the entry `name` of `folder` is came to be, in nanoseconds since
  // 1970 UTC, as its file system keeps it (no rename changes it); none where it keeps none.
  virtual std::optional<std::int64_t> BirthTime(const std::string& folder,
                                                const std::string& name) {
    (void)folder;
    (void)name;
    return std::nullopt;
  }

  // The word a listing of `folder` would give the entry `name`, listed with `listed`, once
  // SetAttributes has made `flags` its flags. By default the listed word with `flags` in
  // place of its flags, as Windows keeps them.
  virtual std::uint32_t WordWithFlags(const std::string& folder, const std::string& name,
                                      std::uint32_t listed, std::uint32_t flags);

  // Lets go of whatever is kept of the folders listed so far (open folders, what their
  // listings learned), so that later calls find every folder by its path afresh. Called
  // when a run is over.
  virtual void ForgetFolders() {}

  // Makes this instance one of `threads` that work at once, until called again with 1: a
  // big folder's listing may spread the reading of its entries' words over up to `threads`
  // threads, and the instance keeps no more folders open than its share of the files this
  // process may hold open. Where a listing hands the words out with the names and nothing
  // is kept open, nothing changes.
  virtual void ShareListings(unsigned threads) { (void)threads; }

  // How many instances may work at once, each holding at least the folders it needs open,
  // within the files this process may hold open; no bound where the platform has none.
  virtual unsigned MostInstancesAtOnce() { return ~0u; }
};

// The services as one run uses them: big listings shared over `listingThreads` threads
// while it lasts; when it is over, listings on this thread alone and every folder let go.
class ServicesForRun {
 public:
  explicit ServicesForRun(FileServices& files, unsigned listingThreads = 1) : files_(files) {
    files_.ShareListings(listingThreads);
  }
  ~ServicesForRun() {
    files_.ShareListings(1);
    files_.ForgetFolders();
  }
  ServicesForRun(const ServicesForRun&) = delete;
  ServicesForRun& operator=(const ServicesForRun&) = delete;

 private:
  FileServices& files_;
};

// The real file services of the platform this program was built for.
FileServices& SystemFileServices();

// A further instance of them, for another thread: each instance keeps what it learned of the
// folder it listed last, so an instance is used by one thread at a time.
std::unique_ptr<FileServices> NewSystemFileServices();

}  // namespace quindova::platform
