#include "run/LogLine.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/FileServices.h"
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

bool IsC0OrDelete(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F in UTF-8. Some terminals act on
// them (U+009B starts an escape sequence) just as on ESC.
bool IsC1At(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// Whether any of the eight bytes of `word` may start a control character: a byte below 0x20,
// 0x7F, or 0xC2 (the first byte of a C1 control). Exact, byte by byte, by the usual
// carry-free tests for a zero byte and a byte below a bound.
bool MayHoldControl(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  const auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below0x20 = (word - kOnes * 0x20) & ~word & kHighs;
  return (below0x20 | hasZeroByte(word ^ (kOnes * 0x7F)) | hasZeroByte(word ^ (kOnes * 0xC2))) != 0;
}

void AppendByteEscape(std::string& line, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  line += "\\x";
  line += kHex[byte >> 4];
  line += kHex[byte & 0xF];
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
    // Names seldom hold a control character: pass eight bytes at a time that hold none.
    while (i + 8 <= text.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, sizeof word);
      if (MayHoldControl(word)) break;
      i += 8;
    }
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = IsC1At(text, i);
    if (!c1 && !IsC0OrDelete(byte)) continue;
    line.append(text, plainFrom, i - plainFrom);
    AppendByteEscape(line, byte);
    if (c1) AppendByteEscape(line, static_cast<unsigned char>(text[++i]));
    plainFrom = i + 1;
  }
  line.append(text, plainFrom, text.size() - plainFrom);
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
