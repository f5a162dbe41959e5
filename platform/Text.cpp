/*
 * Measures and re-cases UTF-8 text by stepping through it with DecodeUtf8, and reads 32-bit counts
 * from option text. The case functions differ only in the map they hand to AppendMapped and the
 * part of the text it covers. ParseCount chooses a base from the prefix and passes the remaining
 * digits to one of two strict parsers, where an empty optional means failure.
 */
#include "platform/Text.h"

#include <limits>

#include "platform/CaseMapping.h"
#include "platform/Utf8.h"

namespace quindova::platform {
namespace {

using CaseMap = char32_t (*)(char32_t);

// Maps every valid character of `text[from..]` with `map`, one code point to one; invalid
// bytes are copied as they are.
void AppendMapped(std::string_view text, std::size_t from, CaseMap map, std::string& out) {
  for (std::size_t pos = from; pos < text.size();) {
    const Utf8Char c = DecodeUtf8(text, pos);
    if (c.valid) {
      AppendUtf8(map(c.codePoint), out);
    } else {
      // An invalid byte decodes with length 1, so copying one byte here matches the step below.
      out.push_back(text[pos]);
    }
    pos += c.length;
  }
}

std::string Mapped(std::string_view text, CaseMap map) {
  std::string out;
  // A starting size, not a bound: a character's other case can take more or fewer UTF-8 bytes.
  out.reserve(text.size());
  AppendMapped(text, 0, map, out);
  return out;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits only, at most eight of them after leading zeros, read as a 32-bit pattern.
std::optional<std::int32_t> ParseHexPattern(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Leading zeros are not counted, so "0000000012" gives 18, while a ninth significant digit
    // would push bits out of `value`.
    if (significant > 0 || digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  // The top bit becomes the sign: "FFFFFFFF" gives -1.
  return static_cast<std::int32_t>(value);
}

// Decimal digits only, range-checked against a signed 32-bit integer.
std::optional<std::int32_t> ParseDecimal(std::string_view digits, bool negative) {
  if (digits.empty()) return std::nullopt;
  // The negative limit is one larger, so "-2147483648" is accepted and "2147483648" is not.
  const std::int64_t limit =
      negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
               : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    if (!IsDecimalDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after each digit, so `value` stays far below 64-bit overflow however long the input.
    if (value > limit) return std::nullopt;
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::size_t CharCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += DecodeUtf8(text, pos).length) ++count;
  return count;
}

std::size_t CharOffset(std::string_view text, std::size_t index) {
  std::size_t pos = 0;
  for (; pos < text.size() && index > 0; --index) pos += DecodeUtf8(text, pos).length;
  return pos;
}

std::string ToUpper(std::string_view text) { return Mapped(text, UpperCaseOf); }

std::string ToLower(std::string_view text) { return Mapped(text, LowerCaseOf); }

std::string ToFirstUpperRestLower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // For empty text this is 0 and both calls below append nothing.
  const std::size_t second = CharOffset(text, 1);
  AppendMapped(text.substr(0, second), 0, UpperCaseOf, out);
  AppendMapped(text, second, LowerCaseOf, out);
  return out;
}

std::optional<std::int32_t> ParseCount(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::string_view rest = text.substr(pos);
  if (rest.empty()) return std::nullopt;

  if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') return ParseHexPattern(rest.substr(1));
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    return ParseHexPattern(rest.substr(2));
  }
  // A sign leads only to decimal, so "-$10" fails at the "$".
  if (rest[0] == '+' || rest[0] == '-') return ParseDecimal(rest.substr(1), rest[0] == '-');
  return ParseDecimal(rest, false);
}

}  // namespace quindova::platform
