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

// Where Samba's binary form keeps its parts.
struct BinaryLayout {
  std::size_t version = 0;    // the two 16-bit copies of the version
  std::size_t structure = 0;  // the version's structure
  std::size_t attribute = 0;  // the attribute word in it
};

std::optional<BinaryLayout> LayoutOf(std::string_view blob, std::size_t textEnd) {
  BinaryLayout layout;
  layout.version = AlignUp(textEnd + 1, 2);
  if (layout.version + 4 > blob.size()) return std::nullopt;
  const std::uint32_t version = LittleEndianAt(blob, layout.version, 2);
  if (LittleEndianAt(blob, layout.version + 2, 2) != version) return std::nullopt;
  if (version < 1 || version > 5) return std::nullopt;
  layout.structure = AlignUp(layout.version + 4, 4);
  layout.attribute = layout.structure + (version >= 2 ? 4 : 0);
  if (layout.attribute + 4 > blob.size()) return std::nullopt;
  return layout;
}

// Samba's binary form, in NDR as Samba lays it out: the NUL-terminated hex text, a 16-bit
// version, the union's own 16-bit copy of it, then (aligned to 4) the version's structure.
// Version 1 begins with the attribute word; versions 2 to 5 put a flags word before it.
std::optional<std::uint32_t> ParseBinary(std::string_view blob, std::size_t textEnd) {
  const std::optional<BinaryLayout> layout = LayoutOf(blob, textEnd);
  if (!layout) return std::nullopt;
  return LittleEndianAt(blob, layout->attribute, 4);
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

namespace quindova::platform::linux_fs {

std::string UpdatedDosAttrib(const std::optional<std::string>& blob, std::uint32_t word,
                             std::uint32_t changed) {
  const std::optional<std::uint32_t> held = blob ? ParseDosAttrib(*blob) : std::nullopt;
  const std::uint32_t updated = (held.value_or(0) & ~changed) | (word & changed);
  const std::size_t textEnd = blob ? blob->find('\0') : std::string::npos;
  const std::optional<BinaryLayout> layout =
      textEnd != std::string::npos ? LayoutOf(*blob, textEnd) : std::nullopt;
  std::string text = FormatDosAttrib(updated);
  if (!layout) return text;
  // The text ahead of the binary part follows the word when it did before; it may change
  // length, and the parts after it move with it, each to its own alignment, as Samba's
  // encoder places them.
  const std::uint32_t binaryWord = ParseBinary(*blob, textEnd).value_or(0);
  std::string out = blob->substr(0, textEnd) == FormatDosAttrib(binaryWord)
                        ? std::move(text)
                        : blob->substr(0, textEnd);
  out += '\0';
  out.resize(AlignUp(out.size(), 2), '\0');
  out.append(*blob, layout->version, 4);
  out.resize(AlignUp(out.size(), 4), '\0');
  const std::size_t attribute = out.size() + (layout->attribute - layout->structure);
  out.append(*blob, layout->structure, std::string::npos);
  for (std::size_t i = 0; i < 4; ++i) {
    out[attribute + i] = static_cast<char>((updated >> (8 * i)) & 0xFF);
  }
  return out;
}

}  // namespace quindova::platform::linux_fs
