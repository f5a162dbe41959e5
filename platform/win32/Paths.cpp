#include "platform/Paths.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/WidePaths.h"

namespace quindova::platform {

char PathSeparator() { return '\\'; }

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// A drive-relative pattern such as "C:*.txt" names entries of that drive's current folder:
// its folder part is the drive.
std::size_t FolderPartLength(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last != std::string_view::npos) return last + 1;
  if (path.size() >= 2 && path[1] == ':') return 2;
  return 0;
}

namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsPathSeparator(folder.back())) folder += '\\';
  return folder;
}

// The full path the system makes of `path`, or empty.
std::string FullPath(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return win32::Utf8From(full);
}

}  // namespace

std::string CurrentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return WithSeparator(win32::Utf8From(folder));
}

// A path that starts at a drive's root or at a share is absolute; one relative to a drive
// ("C:x") or to the current drive's root (starting at a separator) is made whole by the
// system, which knows each drive's current folder.
bool IsRelativeFolder(std::string_view folder) {
  const bool fromRoot = !folder.empty() && IsPathSeparator(folder.front());
  const bool onDrive = folder.size() >= 2 && folder[1] == ':';
  return !fromRoot && !onDrive;
}

std::string AbsoluteFolder(const std::string& folder, const std::string& working) {
  const bool share = folder.size() >= 2 && IsPathSeparator(folder[0]) && IsPathSeparator(folder[1]);
  const bool driveRoot = folder.size() >= 3 && folder[1] == ':' && IsPathSeparator(folder[2]);
  if (share || driveRoot) return folder;
  const bool driveOnly = folder.size() >= 2 && folder[1] == ':';
  if (driveOnly || (!folder.empty() && IsPathSeparator(folder[0]))) {
    if (const auto wide = win32::WideFrom(folder)) {
      const std::string full = FullPath(*wide);
      if (!full.empty()) return WithSeparator(full);
    }
    return folder;
  }
  return working + folder;
}

std::string ResolvedPath(const std::string& path) {
  const std::size_t folderLength = FolderPartLength(path);
  const std::optional<std::wstring> folder = win32::ExtendedFolder(path.substr(0, folderLength));
  const std::optional<std::wstring> name = win32::WideFrom(path.substr(folderLength));
  if (!folder || !name) return {};
  // Backup semantics open folders too; nothing is read or written through the handle.
  const HANDLE handle = CreateFileW((*folder + *name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length =
      GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  if (length >= resolved.size()) {
    resolved.resize(length + 1);
    length =
        GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return {};
  resolved.resize(length);
  // The system gives the extended-length form; paths elsewhere are written plainly.
  if (resolved.starts_with(L"\\\\?\\UNC\\")) {
    resolved = L"\\\\" + resolved.substr(8);
  } else if (resolved.starts_with(L"\\\\?\\")) {
    resolved = resolved.substr(4);
  }
  return win32::Utf8From(resolved);
}

}  // namespace quindova::platform
