#include "platform/NtfsCase.h"

#include <array>
#include <cstdint>

#include "platform/Utf8.h"

namespace quindova::platform {
namespace {

// Code units first, first + step, ... up to last map to the unit plus delta.
struct UpcaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t step;
  std::int32_t delta;
};

// The units that $UpCase changes. Made by tools/ntfs-upcase.py from the $UpCase file of a
// fresh volume (mkntfs, then ntfscat IMAGE '$UpCase'), whose comment gives the commands.
constexpr UpcaseRun kUpcaseRuns[] = {
#include "platform/NtfsUpcaseTable.inc"
};

// The whole table, one unit per BMP code unit, made once from the runs.
const std::array<char16_t, 65536>& UpcaseTable() {
  static const std::array<char16_t, 65536> table = [] {
    std::array<char16_t, 65536> made{};
    for (std::size_t unit = 0; unit < made.size(); ++unit) made[unit] = static_cast<char16_t>(unit);
    for (const UpcaseRun& run : kUpcaseRuns) {
      for (std::uint32_t unit = run.first; unit <= run.last; unit += run.step) {
        made[unit] = static_cast<char16_t>(static_cast<std::int32_t>(unit) + run.delta);
      }
    }
    return made;
  }();
  return table;
}

int Rank(std::string_view name) { return name == "." ? 0 : name == ".." ? 1 : 2; }

}  // namespace

char16_t NtfsUpperCase(char16_t unit) { return UpcaseTable()[unit]; }

void AppendNtfsSortKey(std::string_view name, std::vector<char16_t>& key) {
  const std::array<char16_t, 65536>& table = UpcaseTable();
  for (std::size_t pos = 0; pos < name.size();) {
    const auto byte = static_cast<unsigned char>(name[pos]);
    if (byte < 0x80) {
      key.push_back(table[byte]);
      ++pos;
      continue;
    }
    const Utf8Char c = DecodeUtf8(name, pos);
    pos += c.length;
    if (!c.valid) {
      key.push_back(static_cast<char16_t>(0xDC00 + c.codePoint));
    } else if (c.codePoint < 0x10000) {
      key.push_back(table[c.codePoint]);
    } else {
      const char32_t value = c.codePoint - 0x10000;
      key.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      key.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
  }
}

bool ListedBefore(std::string_view a, std::string_view b) {
  if (Rank(a) != Rank(b)) return Rank(a) < Rank(b);
  std::vector<char16_t> aKey;
  std::vector<char16_t> bKey;
  AppendNtfsSortKey(a, aKey);
  AppendNtfsSortKey(b, bKey);
  if (aKey != bKey) return aKey < bKey;
  return a < b;
}

}  // namespace quindova::platform
