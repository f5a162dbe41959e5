/*
 * Sets file attributes, removes folder trees and redirects LOCALAPPDATA for tests on Windows.
 * Paths arrive as UTF-8 and are widened before the system calls; Wide fails the test on text it
 * cannot convert. RemoveTree reports nothing, neither a root without an extended form nor an entry
 * that stays behind.
 */
#include "testsupport/TreePlatform.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/WidePaths.h"

namespace quindova::testsupport {
namespace {

std::wstring Wide(const std::string& path) {
  std::optional<std::wstring> wide = platform::win32::WideFrom(path);
  if (!wide) ADD_FAILURE() << "not UTF-8: " << path;
  return wide.value_or(std::wstring());
}

// Removes everything below `folder` (extended form, ending in a backslash): read-only flags
// cleared first, links removed without entering them.
void RemoveBelow(const std::wstring& folder) {
  std::vector<std::pair<std::wstring, DWORD>> entries;  // read whole before removing any
  WIN32_FIND_DATAW data;
  const HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") entries.emplace_back(name, data.dwFileAttributes);
  } while (::FindNextFileW(search, &data));
  ::FindClose(search);

  for (const auto& [name, attributes] : entries) {
    const std::wstring path = folder + name;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
      ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::DeleteFileW(path.c_str());
      continue;
    }
    // A linked folder carries both the directory and the reparse point flag; removing it takes the
    // link away and leaves its target's contents alone.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) RemoveBelow(path + L"\\");
    ::RemoveDirectoryW(path.c_str());
  }
}

}  // namespace

void StoreFlags(const std::string& path, std::uint32_t word) {
  DWORD flags = word & 0x27u;
  // Windows spells "no attributes" as FILE_ATTRIBUTE_NORMAL: a word of 0x10, for example, has
  // nothing left after the mask.
  if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(Wide(path).c_str(), flags)) {
    ADD_FAILURE() << "cannot set the flags of " << path << ": error " << ::GetLastError();
  }
}

void RemoveTree(const std::string& root) {
  if (const std::optional<std::wstring> folder = platform::win32::ExtendedFolder(root)) {
    RemoveBelow(*folder);
    ::SetFileAttributesW(folder->c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder->c_str());
  }
}

bool RunningUnderWine() { return platform::win32::RunningUnderWine(); }

StateHomeOverride::StateHomeOverride(const std::string& base) {
  // Room for the longest value a variable can have, 32767 characters, and its terminator.
  std::wstring value(32768, L'\0');
  const DWORD length =
      ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), static_cast<DWORD>(value.size()));
  // A length of 0 leaves earlier_ unset, and the destructor then removes the variable.
  if (length > 0 && length < value.size()) {
    value.resize(length);
    earlier_ = platform::win32::Utf8From(value);
  }
  Set(base);
}

// A null value deletes the variable. The widened text is a temporary, which lives until the call
// returns.
StateHomeOverride::~StateHomeOverride() {
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", earlier_ ? Wide(*earlier_).c_str() : nullptr);
}

void StateHomeOverride::Set(const std::string& base) {
  if (!::SetEnvironmentVariableW(L"LOCALAPPDATA", Wide(base).c_str())) {
    ADD_FAILURE() << "cannot set LOCALAPPDATA to " << base;
  }
}

std::string StateFolderIn(const std::string& base) { return base + "Quindova\\"; }

}  // namespace quindova::testsupport
