/*
 * Converts names between the program's 8-bit form and the UTF-16 of Windows calls, builds
 * extended-length folder paths and words system errors. Folder paths pass through the strict
 * inward conversion, so text with no wide form yields no value instead of an altered name. System
 * messages take the outward conversion, which also keeps lone surrogates.
 */
#include "platform/win32/WidePaths.h"

#include <vector>

#include "platform/Wtf8.h"

namespace quindova::platform::win32 {

std::optional<std::wstring> WideFrom(std::string_view text) {
  // Windows reads a path up to its first null, so "a\0b" would silently name "a".
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  const std::optional<std::u16string> units = Utf16FromWtf8(text);
  if (!units) return std::nullopt;
  return std::wstring(units->begin(), units->end());
}

std::string Utf8From(std::wstring_view units) {
  return Wtf8FromUtf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(units.data()), units.size()));
}

// The result ends in a backslash, so a name can be appended directly. "C:/a/../b" gives
// "\\?\C:\b\", and "\\server\share" gives "\\?\UNC\server\share\".
std::optional<std::wstring> ExtendedFolder(const std::string& folder) {
  std::optional<std::wstring> wide = WideFrom(folder.empty() ? std::string(".") : folder);
  if (!wide) return std::nullopt;
  if (wide->rfind(L"\\\\?\\", 0) == 0) {
    if (wide->back() != L'\\') wide->push_back(L'\\');
    return wide;  // already absolute and exact
  }
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(wide->c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::nullopt;
    // On success the length leaves out the terminating null; a buffer too small gives the size
    // needed, null included, and another round.
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length + 1);
  }
  std::wstring absolute(full.begin(), full.end());
  if (absolute.empty()) return std::nullopt;
  if (absolute.back() != L'\\') absolute.push_back(L'\\');
  // Tested before the share form, whose two leading backslashes a device path has too.
  if (absolute.rfind(L"\\\\.\\", 0) == 0) return absolute;  // a device path stays as it is
  if (absolute.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + absolute.substr(2);
  return L"\\\\?\\" + absolute;
}

std::string ReasonFor(DWORD error) {
  switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
      return "name exists";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "in use by another program";
    case ERROR_FILENAME_EXCED_RANGE:
      return "name too long";
    case ERROR_INVALID_NAME:
      return "invalid name";
    case ERROR_WRITE_PROTECT:
      return "the medium is read-only";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "no space left on the medium";
    default:
      break;
  }
  // The system allocates this buffer and stores its address here, hence the cast below and
  // LocalFree.
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length > 0 && text != nullptr) {
    std::wstring_view message(text, length);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
      message.remove_suffix(1);
    }
    reason = Utf8From(message);
  }
  if (text != nullptr) ::LocalFree(text);
  return reason.empty() ? "error " + std::to_string(error) : reason;
}

bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  // Wine's ntdll exports this function; that of Windows does not.
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace quindova::platform::win32
