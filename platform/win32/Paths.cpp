#include "platform/Paths.h"

#include <windows.h>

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

}  // namespace quindova::platform
