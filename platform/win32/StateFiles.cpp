#include "platform/StateFiles.h"

#include <windows.h>
// After windows.h, which the shell's headers need.
#include <knownfolders.h>
#include <shlobj.h>

#include <optional>

#include "platform/Paths.h"
#include "platform/win32/WidePaths.h"

namespace quindova::platform {
namespace {

using win32::ExtendedFolder;
using win32::Utf8From;
using win32::WideFrom;

// The reasons in the Linux layer's words, so that messages read alike on both platforms.
std::string ReasonFor(DWORD error) {
  switch (error) {
    case ERROR_PATH_NOT_FOUND:
      return "no such folder";
    case ERROR_DIRECTORY:
      return "a part of the path is not a folder";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "no space left on the medium";
    case ERROR_WRITE_PROTECT:
      return "the medium is read-only";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "the file exists already";
    default:
      return win32::ReasonFor(error);
  }
}

Status FailureFor(DWORD error) {
  Status status = Status::Failure(static_cast<int>(error), ReasonFor(error));
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) status.code = kFileExists;
  return status;
}

// The extended-length form of the file at `path`: its folder's, then its name.
std::optional<std::wstring> ExtendedFile(const std::string& path) {
  const std::size_t nameStart = FolderPartLength(path);
  std::optional<std::wstring> folder = ExtendedFolder(path.substr(0, nameStart));
  const std::optional<std::wstring> name = WideFrom(std::string_view(path).substr(nameStart));
  if (!folder || !name || name->empty()) return std::nullopt;
  return *folder + *name;
}

class Win32AppendOnlyFile final : public AppendOnlyFile {
 public:
  explicit Win32AppendOnlyFile(HANDLE file) : file_(file) {}
  ~Win32AppendOnlyFile() override { ::CloseHandle(file_); }
  Win32AppendOnlyFile(const Win32AppendOnlyFile&) = delete;
  Win32AppendOnlyFile& operator=(const Win32AppendOnlyFile&) = delete;

  Status Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_, bytes.data(), chunk, &written, nullptr)) {
        return FailureFor(::GetLastError());
      }
      bytes.remove_prefix(written);
    }
    return Status::Success();
  }

  Status SyncData() override {
    if (!::FlushFileBuffers(file_)) return FailureFor(::GetLastError());
    return Status::Success();
  }

 private:
  HANDLE file_;
};

// The length of the part of the extended path `path` that names its volume ("\\?\C:\" or
// "\\?\UNC\server\share\"), which is never made.
std::size_t VolumePartLength(const std::wstring& path) {
  constexpr std::wstring_view kShare = L"\\\\?\\UNC\\";
  std::size_t end = path.rfind(kShare, 0) == 0 ? kShare.size() : 4;
  const int parts = path.rfind(kShare, 0) == 0 ? 2 : 1;  // server and share, or the drive
  for (int i = 0; i < parts && end != std::wstring::npos; ++i) {
    end = path.find(L'\\', end);
    if (end != std::wstring::npos) ++end;
  }
  return end == std::wstring::npos ? path.size() : end;
}

}  // namespace

std::unique_ptr<AppendOnlyFile> CreateAppendOnlyFile(const std::string& path, Status& status) {
  const std::optional<std::wstring> wide = ExtendedFile(path);
  if (!wide) {
    status = FailureFor(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Others may read it while it grows (to undo, or to look), but not write to it.
  const HANDLE file = ::CreateFileW(wide->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    status = FailureFor(::GetLastError());
    return nullptr;
  }
  status = Status::Success();
  return std::make_unique<Win32AppendOnlyFile>(file);
}

// Made level by level, each folder with the access its parent passes on: in the user's
// own profile, that is the user's alone.
Status MakeFolders(const std::string& path) {
  const std::optional<std::wstring> full = ExtendedFolder(path);
  if (!full) return FailureFor(ERROR_INVALID_NAME);
  for (std::size_t end = full->find(L'\\', VolumePartLength(*full)); end != std::wstring::npos;
       end = full->find(L'\\', end + 1)) {
    const std::wstring level = full->substr(0, end);
    DWORD attributes = ::GetFileAttributesW(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (::CreateDirectoryW(level.c_str(), nullptr)) continue;
      const DWORD error = ::GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return FailureFor(error);
      attributes = ::GetFileAttributesW(level.c_str());  // made by someone else meanwhile
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return FailureFor(ERROR_DIRECTORY);
  }
  return Status::Success();
}

std::vector<StoredFile> ListStoredFiles(const std::string& folder) {
  std::vector<StoredFile> files;
  const std::optional<std::wstring> wide = ExtendedFolder(folder);
  if (!wide) return files;
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileExW((*wide + L"*").c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    // Folders and links (reparse points) are not plain files.
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) {
      continue;
    }
    const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    files.push_back({Utf8From(data.cFileName), size});
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
  return files;
}

Status RemoveStoredFile(const std::string& path) {
  const std::optional<std::wstring> wide = ExtendedFile(path);
  if (!wide) return FailureFor(ERROR_INVALID_NAME);
  if (!::DeleteFileW(wide->c_str())) return FailureFor(::GetLastError());
  return Status::Success();
}

namespace {

// The value of the environment variable `name`; empty when it is not set.
std::wstring EnvironmentVariable(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// Whether `path` is absolute: a drive's root ("C:\") or a share ("\\server\share").
bool IsAbsolute(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::wstring LocalAppDataFolder() {
  // The variable first: a test, or a user who moves the folder, names it there.
  if (std::wstring folder = EnvironmentVariable(L"LOCALAPPDATA"); IsAbsolute(folder)) {
    return folder;
  }
  wchar_t* known = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known))) {
    folder = known;
  }
  ::CoTaskMemFree(known);
  return folder;
}

}  // namespace

std::string UserStateFolder() {
  std::wstring folder = LocalAppDataFolder();
  if (folder.empty()) return {};
  if (folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
  return Utf8From(folder) + "Quindova\\";
}

}  // namespace quindova::platform
