/*
 * Converts names between UTF-16 units and 8-bit text in both directions without losing lone
 * surrogates. Each direction walks its input once and handles surrogates itself, leaving other
 * characters to AppendUtf8 and DecodeUtf8. Going to UTF-16 can fail, and then no partial result is
 * returned; going to bytes cannot.
 */
#include "platform/Wtf8.h"

#include "platform/Utf8.h"

namespace quindova::platform {
namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A surrogate's three bytes at `pos` (ED, A0..BF, 80..BF): its unit, or 0.
char16_t SurrogateAt(std::string_view text, std::size_t pos) {
  if (pos + 3 > text.size()) return 0;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  const auto b1 = static_cast<unsigned char>(text[pos + 1]);
  const auto b2 = static_cast<unsigned char>(text[pos + 2]);
  if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || b2 < 0x80 || b2 > 0xBF) return 0;
  // ED A0 BD gives 0xD000 | 0x800 | 0x3D = 0xD83D. A match is at least 0xD800, so 0 can only mean
  // no surrogate.
  return static_cast<char16_t>(0xD000 | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
}

void AppendSurrogateBytes(char16_t unit, std::string& out) {
  out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
  out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
}

}  // namespace

std::string Wtf8FromUtf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      const char32_t c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                         (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      AppendUtf8(c, out);
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendSurrogateBytes(unit, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

std::optional<std::u16string> Utf16FromWtf8(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  bool lastWasLoneHigh = false;
  for (std::size_t pos = 0; pos < text.size();) {
    if (const char16_t surrogate = SurrogateAt(text, pos)) {
      // Accepting this pair would give one name two byte forms. Only a high directly before a low
      // is refused; a low before a high, or two highs, stay lone units.
      if (lastWasLoneHigh && IsLowSurrogate(surrogate)) return std::nullopt;
      units.push_back(surrogate);
      lastWasLoneHigh = IsHighSurrogate(surrogate);
      pos += 3;
      continue;
    }
    const Utf8Char c = DecodeUtf8(text, pos);
    if (!c.valid) return std::nullopt;
    if (c.codePoint < 0x10000) {
      units.push_back(static_cast<char16_t>(c.codePoint));
    } else {
      const char32_t value = c.codePoint - 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
    // Any ordinary character between two surrogates separates them, so a later low one is
    // accepted.
    lastWasLoneHigh = false;
    pos += c.length;
  }
  return units;
}

}  // namespace quindova::platform
