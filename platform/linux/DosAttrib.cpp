#include "platform/linux/DosAttrib.h"

#include <cstddef>
#include <cstdio>

namespace quindova::platform::linux_fs {
namespace {

// "0x" and one or more hex digits, of which at most eight are significant.
std::optional<std::uint32_t> ParseHexText(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  int significant = 0;
  for (char c : text.substr(2)) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    if (significant > 0 || digit != 0) ++significant;
    if (significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

std::size_t AlignUp(std::size_t offset, std::size_t alignment) {
  return (offset + alignment - 1) / alignment * alignment;
}

std::uint32_t LittleEndianAt(std::string_view blob, std::size_t offset, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) {
    value = (value << 8) | static_cast<unsigned char>(blob[offset + i]);
  }
  return value;
}

// Samba's binary form, in NDR as Samba lays it out: the NUL-terminated hex text, a 16-bit
// version, the union's own 16-bit copy of it, then (aligned to 4) the version's structure.
// Version 1 begins with the attribute word; versions 2 to 5 put a flags word before it.
std::optional<std::uint32_t> ParseBinary(std::string_view blob, std::size_t textEnd) {
  std::size_t offset = AlignUp(textEnd + 1, 2);
  if (offset + 4 > blob.size()) return std::nullopt;
  const std::uint32_t version = LittleEndianAt(blob, offset, 2);
  if (LittleEndianAt(blob, offset + 2, 2) != version) return std::nullopt;
  offset = AlignUp(offset + 4, 4);
  if (version < 1 || version > 5) return std::nullopt;
  if (version >= 2) offset += 4;
  if (offset + 4 > blob.size()) return std::nullopt;
  return LittleEndianAt(blob, offset, 4);
}

}  // namespace

std::optional<std::uint32_t> ParseDosAttrib(std::string_view blob) {
  const std::size_t textEnd = blob.find('\0');
  if (textEnd == std::string_view::npos) return ParseHexText(blob);
  if (textEnd + 1 < blob.size()) {
    if (auto word = ParseBinary(blob, textEnd)) return word;
  }
  return ParseHexText(blob.substr(0, textEnd));
}

std::string FormatDosAttrib(std::uint32_t word) {
  char text[16];
  const int length = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(word));
  return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace quindova::platform::linux_fs
