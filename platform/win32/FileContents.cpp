#include "platform/FileContents.h"

#include <windows.h>

#include <cstdint>
#include <random>

#include "platform/Paths.h"
#include "platform/win32/WidePaths.h"

namespace quindova::platform {
namespace {

using win32::ExtendedFolder;
using win32::WideFrom;

// A short reason for a failed open, read or write, in the words the Linux layer uses.
std::string ReasonFor(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "no such file";
    case ERROR_ACCESS_DENIED:
      return "access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "no space left on the medium";
    case ERROR_WRITE_PROTECT:
      return "the medium is read-only";
    case ERROR_FILENAME_EXCED_RANGE:
      return "name too long";
    default:
      return win32::ReasonFor(error);
  }
}

Status FailureFor(DWORD error) {
  return Status::Failure(static_cast<int>(error), ReasonFor(error));
}

// Closes a file handle at the end of a scope, or earlier on request.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool Close() {
    const bool closed = !valid() || ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// The extended-length form of `path`, split into its folder and its name.
struct SplitPath {
  std::wstring folder;  // ends in a backslash
  std::wstring name;    // empty when the path ends in a separator
};

std::optional<SplitPath> Split(const std::string& path) {
  const std::size_t nameStart = FolderPartLength(path);
  std::optional<std::wstring> folder = ExtendedFolder(path.substr(0, nameStart));
  std::optional<std::wstring> name = WideFrom(std::string_view(path).substr(nameStart));
  if (!folder || !name) return std::nullopt;
  return SplitPath{std::move(*folder), std::move(*name)};
}

// Whether the entry at `path` is a folder; no value when there is no entry.
std::optional<DWORD> AttributesOf(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

Status ReadUpTo(HANDLE file, std::size_t maxBytes, std::string& out) {
  constexpr std::size_t kChunk = 64 * 1024;
  while (out.size() < maxBytes) {
    const std::size_t want = std::min(kChunk, maxBytes - out.size());
    const std::size_t old = out.size();
    out.resize(old + want);
    DWORD got = 0;
    if (!::ReadFile(file, out.data() + old, static_cast<DWORD>(want), &got, nullptr)) {
      out.resize(old);
      return FailureFor(::GetLastError());
    }
    out.resize(old + got);
    if (got == 0) break;
  }
  return Status::Success();
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &done, nullptr)) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

// Creates a new, empty file with an unused name in `folder`; its path goes to `tempPath`.
HANDLE CreateTempFile(const std::wstring& folder, std::wstring& tempPath, DWORD& error) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    ::swprintf(suffix, 32, L"%016llx", static_cast<unsigned long long>(random()));
    tempPath = folder + L".quindova-" + suffix + L".tmp";
    HANDLE file = ::CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  error = ERROR_FILE_EXISTS;
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Status ReadFileHead(const std::string& path, std::size_t maxBytes, std::string& contents) {
  contents.clear();
  const std::optional<SplitPath> split = Split(path);
  if (!split) return FailureFor(ERROR_INVALID_NAME);
  const std::wstring full = split->folder + split->name;
  if (const auto attributes = AttributesOf(full);
      attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Status::Failure(ERROR_DIRECTORY, "is a folder");
  }
  FileHandle file(::CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return FailureFor(::GetLastError());
  std::string bytes;
  if (Status read = ReadUpTo(file.get(), maxBytes, bytes); !read.ok()) return read;
  contents = std::move(bytes);
  return Status::Success();
}

Status ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& contents) {
  contents.clear();
  std::string bytes;
  // One byte more than allowed tells a file of exactly maxBytes from a longer one.
  const std::size_t probe = maxBytes == SIZE_MAX ? maxBytes : maxBytes + 1;
  Status status = ReadFileHead(path, probe, bytes);
  if (!status.ok()) return status;
  if (bytes.size() > maxBytes) {
    return Status::Failure(ERROR_FILE_TOO_LARGE,
                           "longer than " + std::to_string(maxBytes) + " bytes");
  }
  contents = std::move(bytes);
  return Status::Success();
}

// Written to a new file of the same folder, flushed to the medium, then moved over the old
// one in a single step that replaces it whole; a read-only file is never replaced, since its
// owner marked it as one not to be changed.
Status ReplaceFileSafely(const std::string& path, std::string_view contents) {
  if (path.empty()) return Status::Failure(ERROR_INVALID_NAME, "empty file name");
  const std::optional<SplitPath> split = Split(path);
  if (!split) return FailureFor(ERROR_INVALID_NAME);
  if (split->name.empty()) return Status::Failure(ERROR_DIRECTORY, "is a folder");
  const std::wstring target = split->folder + split->name;

  const std::optional<DWORD> replaced = AttributesOf(target);
  if (replaced && (*replaced & FILE_ATTRIBUTE_DIRECTORY)) {
    return Status::Failure(ERROR_DIRECTORY, "is a folder");
  }
  if (replaced && (*replaced & FILE_ATTRIBUTE_READONLY)) {
    return Status::Failure(ERROR_ACCESS_DENIED, "the file is read-only");
  }

  std::wstring tempPath;
  DWORD error = 0;
  FileHandle file(CreateTempFile(split->folder, tempPath, error));
  if (!file.valid()) {
    if (error == ERROR_PATH_NOT_FOUND)
      return Status::Failure(static_cast<int>(error), "no such folder");
    return FailureFor(error);
  }
  bool written = WriteAll(file.get(), contents) && ::FlushFileBuffers(file.get());
  if (!written) error = ::GetLastError();
  if (!file.Close() && written) {
    written = false;
    error = ::GetLastError();
  }
  if (written && replaced) {
    // The new file takes the flags of the one it replaces (hidden, system and the rest).
    ::SetFileAttributesW(tempPath.c_str(), *replaced == 0 ? FILE_ATTRIBUTE_NORMAL : *replaced);
  }
  if (written && !::MoveFileExW(tempPath.c_str(), target.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    error = ::GetLastError();
  }
  if (!written) {
    ::DeleteFileW(tempPath.c_str());
    return FailureFor(error);
  }
  return Status::Success();
}

}  // namespace quindova::platform
