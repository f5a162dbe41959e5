#include "testsupport/TreePlatform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "platform/win32/WidePaths.h"

namespace quindova::testsupport {
namespace {

std::wstring Wide(const std::string& path) {
  std::optional<std::wstring> wide = platform::win32::WideFrom(path);
  if (!wide) ADD_FAILURE() << "not UTF-8: " << path;
  return wide.value_or(std::wstring());
}

// Clears the read-only flag of every entry below `folder`, which DeleteFileW would refuse.
void ClearReadOnlyBelow(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = folder + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      ::SetFileAttributesW(path.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      ClearReadOnlyBelow(path + L"\\");
    }
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);
}

}  // namespace

void StoreFlags(const std::string& path, std::uint32_t word) {
  DWORD flags = word & 0x27u;
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(Wide(path).c_str(), flags)) {
    ADD_FAILURE() << "cannot set the flags of " << path << ": error " << ::GetLastError();
  }
}

void MakeRemovable(const std::string& root) {
  if (const std::optional<std::wstring> folder = platform::win32::ExtendedFolder(root)) {
    ClearReadOnlyBelow(*folder);
  }
}

bool RunningUnderWine() { return platform::win32::RunningUnderWine(); }

}  // namespace quindova::testsupport
