#include "platform/win32/Win32FileServices.h"

#include <windows.h>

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

  std::vector<ListedEntry> listed;
  WIN32_FIND_DATAW data;
  const SearchHandle search(FindFirst(*cachedPath_, data));
  if (!search.valid()) {
    status = SearchFailure(::GetLastError());
    return {};
  }
  const MaskMatcher matcher(mask);
  std::string name;
  do {
    name = Utf8From(data.cFileName);
    // The word comes from the folder's own entry for the file, which a change made through
    // another of its names does not refresh: no other folder's treatment changes it.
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

std::optional<FileIdentity> Win32FileServices::IdentityOf(const std::string& folder,
                                                          const std::string& name) {
  if (!CheckEntryName(name).ok()) return std::nullopt;
  const std::optional<std::wstring> wideName = WideFrom(name);
  const std::optional<std::wstring> path = FolderPath(folder);
  if (!wideName || !path) return std::nullopt;
  const std::wstring entry = *path + *wideName;
  HANDLE handle = ::CreateFileW(
      entry.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool read = ::GetFileInformationByHandle(handle, &info) != 0;
  ::CloseHandle(handle);
  if (!read) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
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
