#pragma once
// The file services the batch run needs, as one narrow interface. The run sees folders as
// path texts ending in the platform's separator (platform/Paths.h), or empty for the
// process's current folder, and names as UTF-8 text (on Windows WTF-8, so that any name the
// file system holds has one exact form). Each platform provides one implementation; tests
// run the same cases against it on real folders.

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

// One entry of a folder listing.
struct ListedEntry {
  std::string name;              // the entry's name without folder, byte for byte
  std::uint32_t attributes = 0;  // the entry's attribute word
  // A file that may bear further names in other folders (hard links), so that treating one
  // of those can change its word. Said whenever the platform cannot rule it out.
  bool mayBeShared = false;
};

// The outcome of one file operation: success, or a system error code with a short plain
// reason ("name exists", "empty name", or the system's error text).
struct Status {
  int code = 0;
  std::string reason;

  bool ok() const { return code == 0; }
  static Status Success() { return {}; }
  static Status Failure(int code, std::string reason) { return {code, std::move(reason)}; }
};

// One file of one volume, whatever its names.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The flags SetAttributes sets.
inline constexpr std::uint32_t kSettableAttributes = kReadOnly | kHidden | kSystem | kArchive;

// `word` with the normal bit as Windows gives it: set when no other bit that counts is.
std::uint32_t WithNormalBit(std::uint32_t word);

class FileServices {
 public:
  virtual ~FileServices() = default;

  // The entries of `folder` whose names match `mask`, read whole before returning, in the
  // order of the platform's listing: on Windows as the system returns them; on Linux "." and
  // ".." first when the mask matches them, then the rest in ordinal order of their
  // upper-cased names, as NTFS orders them. A folder that cannot be opened lists nothing.
  virtual std::vector<ListedEntry> ListFolder(const std::string& folder,
                                              const std::string& mask) = 0;

  // Whether `folder` can be listed at all (it then holds at least "." and "..").
  virtual bool CanListFolder(const std::string& folder) = 0;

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

  // The file that the entry `name` of `folder` is (also for "." and ".."), the same for
  // every name of a file with hard links; none where the platform cannot tell.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& folder,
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

  // Lets a big folder's listing spread the reading of its entries' words over up to
  // `threads` threads (1: this one only). Where a listing hands the words out with the
  // names, nothing changes.
  virtual void ShareListings(unsigned threads) { (void)threads; }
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
