#pragma once
// Conversions between the engine's UTF-8 text and UTF-16, the text of the Windows API.
// Windows names are sequences of 16-bit units that need not be valid UTF-16: NTFS holds a
// lone surrogate as readily as any other unit. Such a unit is written as the three bytes
// UTF-8 would give its value (WTF-8), so every name has exactly one 8-bit form and comes
// back unit for unit; no name is ever turned into replacement characters.

#include <optional>
#include <string>
#include <string_view>

namespace quindova::platform {

// The 8-bit form of `units`: UTF-8, with each lone surrogate written as its own three bytes.
std::string Wtf8FromUtf16(std::u16string_view units);

// The units of `text`, or no value when `text` is not such a form: bytes that are not
// UTF-8, or the three-byte forms of a high and a low surrogate side by side (which stand
// for a pair and must be written as one four-byte character).
std::optional<std::u16string> Utf16FromWtf8(std::string_view text);

}  // namespace quindova::platform
