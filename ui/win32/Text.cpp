/*
 * Both directions go through the platform layer; Windows' own decoder steps in where that gives no
 * UTF-16.
 */
#include "ui/win32/Text.h"

#include <windows.h>

#include "platform/win32/WidePaths.h"

namespace quindova::win32ui {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  if (std::optional<std::wstring> exact = platform::win32::WideFrom(text)) return *exact;
  const int size = static_cast<int>(text.size());
  // Flags of 0 turn bad bytes into U+FFFD instead of failing; with an explicit size no terminator
  // is counted.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring units(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, units.data(), length);
  return units;
}

std::string Narrow(std::wstring_view units) { return platform::win32::Utf8From(units); }

}  // namespace quindova::win32ui
