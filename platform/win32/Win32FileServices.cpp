#include "platform/win32/Win32FileServices.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "platform/Mask.h"
#include "platform/WindowsNames.h"
#include "platform/win32/WidePaths.h"

namespace quindova::platform::win32 {
namespace {

constexpr std::uint32_t kFourFlags = kReadOnly | kHidden | kSystem | kArchive;

// The settable bits besides the four flags, which a change of the flags keeps as they are.
constexpr DWORD kKeptBits = FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_OFFLINE |
                            FILE_ATTRIBUTE_TEMPORARY | 0x8000 /* integrity stream */ |
                            0x20000 /* no scrub data */ | 0x80000 /* pinned */ |
                            0x100000 /* unpinned */;

// The bytes a listing reads at a time, as a search with a large fetch reads them: few calls
// for a big folder, and no more than a share on a network accepts in one reply.
constexpr std::size_t kListingBufferBytes = 64 * 1024;

// The longest name NTFS holds, in UTF-16 units.
constexpr std::size_t kMaxNameUnits = 255;

bool IsDotEntry(std::string_view name) { return name == "." || name == ".."; }

// "name contains \" or "name contains /" for the first separator in `name`, or success.
Status CheckNoSeparator(std::string_view name) {
  const std::size_t at = name.find_first_of("\\/");
  if (at == std::string_view::npos) return Status::Success();
  return Status::Failure(ERROR_INVALID_NAME, std::string("name contains ") + name[at]);
}

// Closes a search handle at the end of a scope.
class SearchHandle {
 public:
  explicit SearchHandle(HANDLE handle) : handle_(handle) {}
  SearchHandle(const SearchHandle&) = delete;
  SearchHandle& operator=(const SearchHandle&) = delete;
  ~SearchHandle() {
    if (valid()) ::FindClose(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE FindFirst(const std::wstring& folderPath, WIN32_FIND_DATAW& data) {
  const std::wstring all = folderPath + L"*";
  return ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

// A name that may stand for an existing entry of the folder, other than the folder itself
// and its parent.
Status CheckEntryName(const std::string& name) {
  if (name.empty()) return Status::Failure(ERROR_INVALID_NAME, "empty name");
  if (IsDotEntry(name)) return Status::Failure(ERROR_INVALID_NAME, "not for . or ..");
  if (Status valid = CheckNoSeparator(name); !valid.ok()) return valid;
  if (name.find('\0') != std::string::npos) {
    return Status::Failure(ERROR_INVALID_NAME, "name contains a NUL byte");
  }
  return Status::Success();
}

// A name an entry may be given: one plain entry of the same folder. A ":" would name a
// stream of another file rather than a file, and a name ending in a dot or a space, or a
// device's name, is one that Windows programs cannot open; the characters that Windows
// refuses in any name are refused here with a plain reason.
Status CheckNameForm(const std::string& name, const std::wstring& wide) {
  if (name.empty()) return Status::Failure(ERROR_INVALID_NAME, "empty name");
  if (IsDotEntry(name)) return Status::Failure(ERROR_INVALID_NAME, "reserved name");
  if (Status valid = CheckNoSeparator(name); !valid.ok()) return valid;
  for (const char c : name) {
    if (c == ':') return Status::Failure(ERROR_INVALID_NAME, "name contains :");
    if (std::string_view("<>\"|?*").find(c) != std::string_view::npos ||
        static_cast<unsigned char>(c) < 0x20) {
      return Status::Failure(ERROR_INVALID_NAME, "name contains a character Windows refuses");
    }
  }
  if (name.back() == '.' || name.back() == ' ') {
    return Status::Failure(ERROR_INVALID_NAME, "name ends in a dot or a space");
  }
  // A device name reaches the device, not a file, unless the path is an extended one, as
  // here: the file made would be one other programs cannot open.
  if (!IsValidWindowsName(name)) return Status::Failure(ERROR_INVALID_NAME, kNotAValidWindowsName);
  if (wide.size() > kMaxNameUnits)
    return Status::Failure(ERROR_FILENAME_EXCED_RANGE, "name too long");
  return Status::Success();
}

Status FailureFor(DWORD error) {
  return Status::Failure(static_cast<int>(error), ReasonFor(error));
}

// Why the search of a folder could not start, or ended before its last entry: a path that
// leads to no folder, or the error. A search that finds nothing at all (not even "." and
// "..", as in a drive's empty root) has nothing to treat either.
Status SearchFailure(DWORD error) {
  switch (error) {
    case ERROR_NO_MORE_FILES:
      return Status::Success();
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Status::NoFolder();
    default:
      return FailureFor(error);
  }
}

Status UnreadableText() {
  return Status::Failure(ERROR_NO_UNICODE_TRANSLATION, "name is not UTF-8");
}

// Closes a file handle at the end of a scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The volume of the open file `handle`: its serial number, and whether its file IDs are
// 128-bit (ReFS). None when the system cannot tell. The file system's name is asked only when
// the serial differs from that of `last`, the volume met before: where the system answers
// each question of a volume slowly (Wine asks its mount manager), a listing of a small folder
// would otherwise pay for two.
std::optional<VolumeIds> VolumeOf(HANDLE handle, std::optional<VolumeIds>& last) {
  DWORD serial = 0;
  if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
    return std::nullopt;
  }
  if (!last || last->serial != serial) {
    wchar_t fileSystem[MAX_PATH + 1] = {};
    if (!::GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                         MAX_PATH + 1)) {
      return std::nullopt;
    }
    last = VolumeIds{serial, ::lstrcmpiW(fileSystem, L"ReFS") == 0};
  }
  return last;
}

// A 64-bit file ID as a file number: zero, unknown, for the values a file system gives when
// it keeps no ID (0, or all bits set).
std::uint64_t FileNumber(std::uint64_t id) { return id == ~std::uint64_t{0} ? 0 : id; }

// A 128-bit file ID as a file number, where that is exact: when its upper half is zero (the
// ID a 64-bit one would be). ReFS's halves have no meaning of their own, so any other fold
// could give two files one number; such an ID is unknown.
std::uint64_t FileNumber(const FILE_ID_128& id) {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  std::memcpy(&low, id.Identifier, sizeof low);
  std::memcpy(&high, id.Identifier + sizeof low, sizeof high);
  return high == 0 ? FileNumber(low) : 0;
}

// The identity of the file numbered `number` on `volume`: unknown without a number.
FileIdentity IdentityFrom(const VolumeIds& volume, std::uint64_t number) {
  if (number == 0) return {};
  return {volume.serial, number};
}

// The file ID the listing reads for an entry: the 64-bit ID of FILE_ID_BOTH_DIR_INFO, or the
// 128-bit one of FILE_ID_EXTD_DIR_INFO.
std::uint64_t FileNumberOf(const FILE_ID_BOTH_DIR_INFO& info) {
  return FileNumber(static_cast<std::uint64_t>(info.FileId.QuadPart));
}
std::uint64_t FileNumberOf(const FILE_ID_EXTD_DIR_INFO& info) { return FileNumber(info.FileId); }

// Reads the entries of the open folder `handle` as records of type `Info`, a buffer at a time:
// the names, words and file IDs of all its entries, with no entry opened on its own. False,
// with nothing listed, when the very first read fails, as it does where the file system or
// the system does not give this kind of record.
template <class Info>
bool ReadEntries(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, const VolumeIds& volume,
                 const MaskMatcher& matcher, std::vector<std::uint64_t>& buffer,
                 std::vector<ListedEntry>& listed, Status& status) {
  buffer.resize(kListingBufferBytes / sizeof(buffer[0]));
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(buffer[0]));
  std::string name;
  for (bool first = true;; first = false) {
    if (!::GetFileInformationByHandleEx(handle, kind, buffer.data(), bytes)) {
      const DWORD error = ::GetLastError();
      if (first) return false;
      // A listing that broke off part way has not read the whole folder.
      status = SearchFailure(error);
      if (!status.ok()) listed.clear();
      return true;
    }
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const Info& info = *reinterpret_cast<const Info*>(at);
      name = Utf8From(std::wstring_view(info.FileName, info.FileNameLength / sizeof(WCHAR)));
      if (matcher.Matches(name)) {
        ListedEntry& entry = listed.emplace_back();
        entry.name = name;
        entry.attributes = info.FileAttributes;
        entry.identity = IdentityFrom(volume, FileNumberOf(info));
      }
      if (info.NextEntryOffset == 0) break;
      at += info.NextEntryOffset;
    }
  }
}

// The listing through the open folder, which gives every entry's file ID with its name. The
// word comes from the folder's own entry for the file, as a search's does, which a change
// made through another of its names does not refresh: no other folder's treatment changes
// it. False when the folder cannot be read this way: the search then lists it, and says why
// it cannot be read just as it always has.
bool ListWithIdentities(const std::wstring& folderPath, const MaskMatcher& matcher,
                        std::vector<std::uint64_t>& buffer, std::optional<VolumeIds>& lastVolume,
                        std::vector<ListedEntry>& listed, Status& status) {
  // The access, sharing and backup intent a search opens its folder with; a link to a folder
  // is followed, as a search follows it.
  const FileHandle folder(::CreateFileW(folderPath.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr));
  if (!folder.valid()) return false;
  const std::optional<VolumeIds> volume = VolumeOf(folder.get(), lastVolume);
  if (!volume) return false;
  if (volume->wideIds) {
    return ReadEntries<FILE_ID_EXTD_DIR_INFO>(folder.get(), FileIdExtdDirectoryInfo, *volume,
                                              matcher, buffer, listed, status);
  }
  return ReadEntries<FILE_ID_BOTH_DIR_INFO>(folder.get(), FileIdBothDirectoryInfo, *volume, matcher,
                                            buffer, listed, status);
}

// The listing by a search, for folders that cannot be read through an open handle: the
// entries' names and words, their identities unknown.
std::vector<ListedEntry> ListBySearch(const std::wstring& folderPath, const MaskMatcher& matcher,
                                      Status& status) {
  std::vector<ListedEntry> listed;
  WIN32_FIND_DATAW data;
  const SearchHandle search(FindFirst(folderPath, data));
  if (!search.valid()) {
    status = SearchFailure(::GetLastError());
    return {};
  }
  std::string name;
  do {
    name = Utf8From(data.cFileName);
    if (matcher.Matches(name)) {
      ListedEntry& entry = listed.emplace_back();
      entry.name = name;
      entry.attributes = data.dwFileAttributes;
    }
  } while (::FindNextFileW(search.get(), &data));
  // A search that broke off part way has not read the whole folder.
  status = SearchFailure(::GetLastError());
  if (!status.ok()) listed.clear();
  return listed;
}

}  // namespace

std::optional<std::wstring> Win32FileServices::FolderPath(const std::string& folder) {
  if (cachedPath_ && folder == cachedFolder_) return cachedPath_;
  return ExtendedFolder(folder);
}

// Reads the whole listing before returning, so that an entry the run renames can never come
// back under its new name. The mask is matched against the long names by the engine's own
// matcher, the same on every platform, never against short names.
std::vector<ListedEntry> Win32FileServices::ListFolder(const std::string& folder,
                                                       const std::string& mask, Status& status) {
  cachedFolder_ = folder;
  cachedPath_ = ExtendedFolder(folder);
  status = Status::Success();
  if (!cachedPath_) {
    status = Status::NoFolder();
    return {};
  }
  const MaskMatcher matcher(mask);
  std::vector<ListedEntry> listed;
  if (ListWithIdentities(*cachedPath_, matcher, listingBuffer_, lastVolume_, listed, status))
    return listed;
  return ListBySearch(*cachedPath_, matcher, status);
}

Status Win32FileServices::ProbeFolder(const std::string& folder) {
  const std::optional<std::wstring> path = FolderPath(folder);
  if (!path) return Status::NoFolder();
  WIN32_FIND_DATAW data;
  const SearchHandle search(FindFirst(*path, data));
  return search.valid() ? Status::Success() : SearchFailure(::GetLastError());
}

bool Win32FileServices::Exists(const std::string& folder, const std::string& name) {
  if (!CheckEntryName(name).ok() && !IsDotEntry(name)) return false;
  const std::optional<std::wstring> path = FolderPath(folder);
  const std::optional<std::wstring> wideName = WideFrom(name);
  if (!path || !wideName) return false;
  return ::GetFileAttributesW((*path + *wideName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// MoveFileExW without MOVEFILE_REPLACE_EXISTING never replaces an entry, and renames within
// one folder only; a name that differs only in letter case is Windows' own case-only rename.
Status Win32FileServices::RenameNoReplace(const std::string& folder, const std::string& name,
                                          const std::string& newName) {
  if (newName == name) return Status::Success();
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const std::optional<std::wstring> wideName = WideFrom(name);
  const std::optional<std::wstring> wideNew = WideFrom(newName);
  if (!wideName || !wideNew) return UnreadableText();
  if (Status valid = CheckNameForm(newName, *wideNew); !valid.ok()) return valid;
  const std::optional<std::wstring> path = FolderPath(folder);
  if (!path) return FailureFor(ERROR_PATH_NOT_FOUND);
  if (!::MoveFileExW((*path + *wideName).c_str(), (*path + *wideNew).c_str(), 0)) {
    return FailureFor(::GetLastError());
  }
  return Status::Success();
}

Status Win32FileServices::CheckNewName(const std::string&, const std::string& newName) {
  const std::optional<std::wstring> wideNew = WideFrom(newName);
  if (!wideNew) return UnreadableText();
  return CheckNameForm(newName, *wideNew);
}

// A reparse point (a symbolic link or junction) is left alone, as the run never follows one.
Status Win32FileServices::EntryWord(const std::string& folder, const std::string& name,
                                    std::wstring& entry, std::uint32_t& word) {
  if (Status valid = CheckEntryName(name); !valid.ok()) return valid;
  const std::optional<std::wstring> wideName = WideFrom(name);
  if (!wideName) return UnreadableText();
  const std::optional<std::wstring> path = FolderPath(folder);
  if (!path) return FailureFor(ERROR_PATH_NOT_FOUND);
  entry = *path + *wideName;
  word = ::GetFileAttributesW(entry.c_str());
  if (word == INVALID_FILE_ATTRIBUTES) return FailureFor(::GetLastError());
  if (word & FILE_ATTRIBUTE_REPARSE_POINT) {
    return Status::Failure(ERROR_ACCESS_DENIED, "reparse point");
  }
  return Status::Success();
}

namespace {

// The word the four flags of `word` leave when set on an entry whose word is `current`.
DWORD WithFlags(DWORD current, std::uint32_t word) {
  const DWORD wanted = (current & kKeptBits) | (word & kFourFlags);
  return wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted;
}

StoredFlags StateOf(DWORD word) {
  std::string bytes(4, '\0');
  for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  StoredFlags state;
  state.parts.push_back({true, std::move(bytes)});
  return state;
}

// What SetFileAttributesW is given for the settable bits of `current` to become those of
// `state`'s word.
DWORD WordOf(const StoredFlags& state) {
  DWORD word = 0;
  for (std::size_t i = 4; i-- > 0;) {
    word = word << 8 | static_cast<unsigned char>(state.parts[0].bytes[i]);
  }
  return word;
}

// The bits SetFileAttributesW sets; a stored word is compared on these alone.
constexpr DWORD kSettable = kKeptBits | kFourFlags | FILE_ATTRIBUTE_NORMAL;

}  // namespace

// Changes the four flags and keeps every other settable bit.
Status Win32FileServices::SetAttributes(const std::string& folder, const std::string& name,
                                        std::uint32_t word) {
  std::wstring entry;
  std::uint32_t current = 0;
  if (Status found = EntryWord(folder, name, entry, current); !found.ok()) return found;
  // Setting the attributes an entry has already changes nothing on Windows.
  const DWORD wanted = WithFlags(current, word);
  if (!::SetFileAttributesW(entry.c_str(), wanted)) return FailureFor(::GetLastError());
  return Status::Success();
}

Status Win32FileServices::ReadStoredFlags(const std::string& folder, const std::string& name,
                                          StoredFlags& now) {
  std::wstring entry;
  std::uint32_t current = 0;
  if (Status found = EntryWord(folder, name, entry, current); !found.ok()) return found;
  now = StateOf(current);
  return Status::Success();
}

Status Win32FileServices::PlanFlags(const std::string& folder, const std::string& name,
                                    std::uint32_t word, StoredFlags& before, StoredFlags& after) {
  std::wstring entry;
  std::uint32_t current = 0;
  if (Status found = EntryWord(folder, name, entry, current); !found.ok()) return found;
  before = StateOf(current);
  const DWORD wanted = WithFlags(current, word);
  after = (current & kSettable) == wanted ? before : StateOf((current & ~kSettable) | wanted);
  return Status::Success();
}

Status Win32FileServices::WriteStoredFlags(const std::string& folder, const std::string& name,
                                           const StoredFlags& state) {
  if (state.parts.size() != 1 || !state.parts[0].present || state.parts[0].bytes.size() != 4) {
    return Status::Failure(ERROR_INVALID_PARAMETER, "not this system's flags");
  }
  std::wstring entry;
  std::uint32_t current = 0;
  if (Status found = EntryWord(folder, name, entry, current); !found.ok()) return found;
  const DWORD wanted = WordOf(state) & kSettable;
  if ((current & kSettable) == wanted) return Status::Success();
  if (!::SetFileAttributesW(entry.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted)) {
    return FailureFor(::GetLastError());
  }
  return Status::Success();
}

// Read as the listing reads it, so that both give a file one identity: the volume from the
// same call, the file ID of the same width.
std::optional<FileIdentity> Win32FileServices::IdentityOf(const std::string& folder,
                                                          const std::string& name) {
  if (!CheckEntryName(name).ok()) return std::nullopt;
  const std::optional<std::wstring> wideName = WideFrom(name);
  const std::optional<std::wstring> path = FolderPath(folder);
  if (!wideName || !path) return std::nullopt;
  const std::wstring entry = *path + *wideName;
  const FileHandle file(::CreateFileW(
      entry.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file.valid()) return std::nullopt;
  const std::optional<VolumeIds> volume = VolumeOf(file.get(), lastVolume_);
  if (!volume) return std::nullopt;
  std::uint64_t number = 0;
  if (volume->wideIds) {
    FILE_ID_INFO info{};
    if (::GetFileInformationByHandleEx(file.get(), FileIdInfo, &info, sizeof info)) {
      number = FileNumber(info.FileId);
    }
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file.get(), &info)) {
      number = FileNumber(std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow);
    }
  }
  const FileIdentity identity = IdentityFrom(*volume, number);
  if (!identity.known()) return std::nullopt;
  return identity;
}

}  // namespace quindova::platform::win32

namespace quindova::platform {

FileServices& SystemFileServices() {
  static win32::Win32FileServices services;
  return services;
}

std::unique_ptr<FileServices> NewSystemFileServices() {
  return std::make_unique<win32::Win32FileServices>();
}

}  // namespace quindova::platform
