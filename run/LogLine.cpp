#include "run/LogLine.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/FileServices.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace quindova::run {
namespace {

// Indexed by system * 4 + hidden * 2 + read only.
constexpr std::array<std::string_view, 8> kNotes = {
    "",
    "(read only file)",
    "(hidden file)",
    "(hidden, read only file)",
    "(system file)",
    "(system, read only file)",
    "(system, hidden file)",
    "(system, hidden, read only file)",
};

// A byte escaped on its own: the C0 controls, DEL, and the backslash that starts every
// escape, so that a name holding a literal "\x0A" never reads as one holding a line feed.
bool IsEscapedByte(unsigned char byte) { return byte < 0x20 || byte == 0x7F || byte == '\\'; }

// U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8. Some terminals act on
// them (U+009B starts an escape sequence) just as on ESC.
bool IsC1At(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// U+2028 and U+2029 end a line in text widgets, though not on a terminal; U+202A to U+202E
// and U+2066 to U+2069 reorder the text around them, so that a name can read as another
// (a name ending in "txt.exe" shown as "exe.txt"). In UTF-8 they are E2 80 A8 to E2 80 AE
// and E2 81 A6 to E2 81 A9. Gives the code point, or 0 for anything else.
char32_t LayoutControlAt(std::string_view text, std::size_t i) {
  if (static_cast<unsigned char>(text[i]) != 0xE2 || i + 2 >= text.size()) return 0;
  const auto second = static_cast<unsigned char>(text[i + 1]);
  const auto third = static_cast<unsigned char>(text[i + 2]);
  const bool separatorOrEmbedding = second == 0x80 && third >= 0xA8 && third <= 0xAE;
  const bool isolate = second == 0x81 && third >= 0xA6 && third <= 0xA9;
  if (!separatorOrEmbedding && !isolate) return 0;
  return 0x2000 | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
}

// The high bit set in each byte of `word` that may start a character that is escaped: a
// byte below 0x20, 0x7F, the backslash, 0xC2 (the first byte of a C1 control) or 0xE2 (the first
// byte of a line separator or a direction control). By the usual carry-free tests for a zero byte
// and a byte below a bound: none is missed, and the first in memory order is a true one on a
// little-endian machine; a flag after it may be false, which the byte test then sorts out.
std::uint64_t FlaggedBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto zeroBytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below0x20 = (word - kOnes * 0x20) & ~word & kHighs;
  // 0xC2 and 0xE2 differ in bit 0x20 alone: setting it in every byte finds both at once.
  const std::uint64_t c2OrE2 = zeroBytes((word | (kOnes * 0x20)) ^ (kOnes * 0xE2));
  return below0x20 | zeroBytes(word ^ (kOnes * 0x7F)) | zeroBytes(word ^ (kOnes * '\\')) | c2OrE2;
}

// The offset in memory of the first flagged byte of a word read by memcpy.
std::size_t FirstFlaggedByte(std::uint64_t flagged) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(flagged)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(flagged)) / 8;
  }
}

constexpr char kHex[] = "0123456789ABCDEF";

void AppendByteEscape(std::string& line, unsigned char byte) {
  line += "\\x";
  line += kHex[byte >> 4];
  line += kHex[byte & 0xF];
}

void AppendCodePointEscape(std::string& line, char32_t codePoint) {
  line += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) line += kHex[(codePoint >> shift) & 0xF];
}

bool IsAscii(std::uint64_t word) { return (word & 0x8080808080808080ull) == 0; }

}  // namespace

std::string_view AttributeNote(std::uint32_t word) {
  const bool system = word & platform::kSystem;
  const bool hidden = word & platform::kHidden;
  const bool readOnly = word & platform::kReadOnly;
  return kNotes[system * 4 + hidden * 2 + readOnly];
}

void AppendEscaped(std::string& line, std::string_view text) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Names seldom hold a character that is escaped: pass eight bytes at a time that hold
    // none, and go straight to the first byte that may start one.
    while (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (const std::uint64_t flagged = FlaggedBytes(word)) {
        i += FirstFlaggedByte(flagged);
        break;
      }
      i += 8;
    }
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!IsEscapedByte(byte) && (byte | 0x20) != 0xE2) continue;
    if (const char32_t layout = LayoutControlAt(text, i)) {
      line.append(text, plainFrom, i - plainFrom);
      AppendCodePointEscape(line, layout);
      i += 2;
      plainFrom = i + 1;
      continue;
    }
    const bool c1 = IsC1At(text, i);
    if (!c1 && !IsEscapedByte(byte)) continue;
    line.append(text, plainFrom, i - plainFrom);
    AppendByteEscape(line, byte);
    if (c1) AppendByteEscape(line, static_cast<unsigned char>(text[++i]));
    plainFrom = i + 1;
  }
  line.append(text, plainFrom, text.size() - plainFrom);
}

void AppendEscapedPath(std::string& line, std::string_view path) {
  // Where the backslash separates folders, no name holds one: it stays as it is.
  if (platform::PathSeparator() != '\\') return AppendEscaped(line, path);
  for (std::size_t start = 0;;) {
    const std::size_t end = path.find('\\', start);
    AppendEscaped(line, path.substr(start, end - start));
    if (end == std::string_view::npos) return;
    line += '\\';
    start = end + 1;
  }
}

void AppendShownUtf8(std::string& text, std::string_view line) {
  std::size_t plainFrom = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    // Most names are ASCII: pass eight bytes at a time that are.
    if (i + 8 <= line.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, line.data() + i, sizeof word);
      if (IsAscii(word)) {
        i += 8;
        continue;
      }
    }
    const platform::Utf8Char c = platform::DecodeUtf8(line, i);
    if (c.valid) {
      i += c.length;
      continue;
    }
    text.append(line, plainFrom, i - plainFrom);
    AppendByteEscape(text, static_cast<unsigned char>(line[i]));
    plainFrom = ++i;
  }
  text.append(line, plainFrom, line.size() - plainFrom);
}

}  // namespace quindova::run
