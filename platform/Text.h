#pragma once
// Names and option texts are UTF-8 byte strings. A character is one code point of a valid
// UTF-8 sequence; a byte that is not part of one counts as one character of its own and is
// never changed, so no name loses or gains a byte it did not ask for.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quindova::platform {

// Number of characters in `text`.
std::size_t CharCount(std::string_view text);

// Byte offset at which character `index` (counting from 0) starts; text.size() past the end.
std::size_t CharOffset(std::string_view text, std::size_t index);

// Simple per-character case mapping (one code point to one), accented letters included;
// characters without case and invalid bytes pass unchanged.
std::string ToUpper(std::string_view text);
std::string ToLower(std::string_view text);

// The first character upper-cased, every other one lower-cased.
std::string ToFirstUpperRestLower(std::string_view text);

// Reads a count the way the cut fields are read: optional leading spaces, then a signed
// decimal or an unsigned hexadecimal ("$", "x", "X", "0x", "0X") 32-bit pattern, and nothing
// after it. No value when the text is not such a number.
std::optional<std::int32_t> ParseCount(std::string_view text);

}  // namespace quindova::platform
