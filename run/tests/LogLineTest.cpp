#include "run/LogLine.h"

#include <gtest/gtest.h>

#include <string>

namespace quindova::run {
namespace {

TEST(AttributeNote, AllEightRowsAndOtherBitsIgnored) {
  struct Row {
    std::uint32_t word;
    const char* note;
  };
  const Row rows[] = {
      {0, ""},
      {4, "(system file)"},
      {2, "(hidden file)"},
      {1, "(read only file)"},
      {6, "(system, hidden file)"},
      {5, "(system, read only file)"},
      {3, "(hidden, read only file)"},
      {7, "(system, hidden, read only file)"},
      // Directory, archive, normal, reparse point and not-indexed bits say nothing here.
      {16 | 32 | 128 | 1024 | 8192, ""},
      {0xFFFFFFF8u | 5, "(system, read only file)"},
  };
  for (const Row& row : rows) EXPECT_EQ(AttributeNote(row.word), row.note) << row.word;
}

TEST(AppendEscaped, ControlCharactersBecomeHexEscapes) {
  struct Row {
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"plain name.txt", "plain name.txt"},
      {"line\nbreak", "line\\x0Abreak"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\r\t\x1b[31mred\x7f", "\\x0D\\x09\\x1B[31mred\\x7F"},
      {"csi\xC2\x9B"
       "2J",
       "csi\\xC2\\x9B2J"},
      {"next\xC2\x85line", "next\\xC2\\x85line"},
      // Printable non-ASCII text, and bytes that are no valid UTF-8, stay as they are.
      {"été \xC2\xA0 日本 \xFF\xC2", "été \xC2\xA0 日本 \xFF\xC2"},
      {"back\\slash", "back\\slash"},
  };
  for (const Row& row : rows) {
    std::string line = "kept:";
    AppendEscaped(line, row.text);
    EXPECT_EQ(line, "kept:" + row.shown);
  }
}

}  // namespace
}  // namespace quindova::run
