#pragma once
// The Win32 layer's text and paths: the engine's UTF-8 (WTF-8) texts as the UTF-16 the
// Windows API takes, folders in the extended-length form that lifts the 260-character limit
// and addresses names exactly as written, and short reasons for Win32 error codes.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quindova::platform::win32 {

// `text` as UTF-16; no value when it is not UTF-8 (or WTF-8) or holds a NUL.
std::optional<std::wstring> WideFrom(std::string_view text);

// The WTF-8 form of `units`.
std::string Utf8From(std::wstring_view units);

// The absolute, extended-length ("\\?\", or "\\?\UNC\" for a share) form of `folder`, ending
// in a backslash: relative folders and "/" are resolved against the process's current
// folder now. The empty folder is the current folder. No value when it cannot be formed.
std::optional<std::wstring> ExtendedFolder(const std::string& folder);

// A short reason for the Win32 error `error`, worded as the Linux layer words the same
// failure where there is one, so that log lines read alike on both platforms.
std::string ReasonFor(DWORD error);

// Whether the program runs under Wine rather than Windows.
bool RunningUnderWine();

}  // namespace quindova::platform::win32
