#include "run/LogLine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/Paths.h"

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
      // The backslash that starts every escape is escaped itself: a name holding the four
      // characters "\x0A" and one holding a line feed give two lines.
      {"back\\slash", "back\\x5Cslash"},
      {"a\\x0Ab.txt", "a\\x5Cx0Ab.txt"},
      {"a\nb.txt", "a\\x0Ab.txt"},
      // Line and paragraph separators, and the controls that change the direction of text.
      {"a\u2029b.txt", "a\\u2029b.txt"},
      {"c\u2028d.txt", "c\\u2028d.txt"},
      {"invoice\u202Etxt.exe", "invoice\\u202Etxt.exe"},
      {"\u202A\u202B\u202C\u202D|\u2066\u2067\u2068\u2069",
       "\\u202A\\u202B\\u202C\\u202D|\\u2066\\u2067\\u2068\\u2069"},
      // Their neighbours, other E2 sequences and a cut-off sequence at the end stay as they are.
      {"\u2027\u202F\u2065\u206A \u2013 \u20AC \u2192 \xE2\x80",
       "\u2027\u202F\u2065\u206A \u2013 \u20AC \u2192 \xE2\x80"},
      {"\xE2\x80\xE2\x80\xAE", "\xE2\x80\\u202E"},
  };
  for (const Row& row : rows) {
    std::string line = "kept:";
    AppendEscaped(line, row.text);
    EXPECT_EQ(line, "kept:" + row.shown);
  }
}

// A folder's path keeps its separators: on Windows the backslash separates folders and no
// name holds one; on Linux a backslash is part of a name and is escaped.
TEST(AppendEscapedPath, SeparatorsStayAndNamesAreEscaped) {
  std::string line;
  if (platform::PathSeparator() == '\\') {
    AppendEscapedPath(line, "C:\\in\ttab\\sub/");
    EXPECT_EQ(line, "C:\\in\\x09tab\\sub/");
  } else {
    AppendEscapedPath(line, "/in\ttab/back\\slash/");
    EXPECT_EQ(line, "/in\\x09tab/back\\x5Cslash/");
  }
}

// Windows show every byte that is not part of valid UTF-8 escaped, so names in another
// encoding stay apart; valid text, escapes already made and ASCII pass unchanged.
TEST(AppendShownUtf8, BytesOutsideValidUtf8BecomeHexEscapes) {
  struct Row {
    std::string line;
    std::string shown;
  };
  const Row rows[] = {
      {"plain name.txt", "plain name.txt"},
      {"été 日本 \xF0\x9F\x98\x80", "été 日本 \xF0\x9F\x98\x80"},
      // Two Latin-1 names that a lenient decoder would show alike.
      {"\xE9t\xE9.txt", "\\xE9t\\xE9.txt"},
      {"\xE0t\xE0.txt", "\\xE0t\\xE0.txt"},
      {"already \\x0A escaped", "already \\x0A escaped"},
      // A sequence cut short, an overlong form, a surrogate, beyond U+10FFFF, a stray
      // continuation byte: each byte on its own.
      {"cut \xE6\x97", "cut \\xE6\\x97"},
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"\xF4\x90\x80\x80 too high", "\\xF4\\x90\\x80\\x80 too high"},
      {"\x80\xBF\xFE\xFF", "\\x80\\xBF\\xFE\\xFF"},
      // A bad byte after a long ASCII run, where the scan goes eight bytes at a time.
      {"abcdefghijklmnop\xE9", "abcdefghijklmnop\\xE9"},
      {"abcdefg\xE9hijklmnop", "abcdefg\\xE9hijklmnop"},
  };
  for (const Row& row : rows) {
    std::string text = "kept:";
    AppendShownUtf8(text, row.line);
    EXPECT_EQ(text, "kept:" + row.shown) << row.shown;
  }
}

// Long texts are scanned several bytes at a time: a control character is found wherever it
// stands, at the edges of those steps and across them too.
TEST(AppendEscaped, FindsControlCharactersAtEveryPosition) {
  const std::pair<std::string, std::string> controls[] = {
      {"\n", "\\x0A"},
      {std::string(1, '\0'), "\\x00"},
      {"\x1F", "\\x1F"},
      {"\x7F", "\\x7F"},
      {"\xC2\x9B", "\\xC2\\x9B"},
      {"\u2029", "\\u2029"},
      {"\u2069", "\\u2069"},
      {"\\", "\\x5C"},
  };
  const std::string filler = "abcdefghijklmnopqrstuvwxyz0123";
  for (const auto& [control, shown] : controls) {
    for (std::size_t at = 0; at <= filler.size(); ++at) {
      std::string line;
      AppendEscaped(line, filler.substr(0, at) + control + filler.substr(at));
      EXPECT_EQ(line, filler.substr(0, at) + shown + filler.substr(at)) << shown << " at " << at;
    }
  }
  // The bytes next to those looked for pass unchanged.
  const std::string neighbours = "\x20\x7E\x80\xC1\xC3\xA9 \xC2\xA0 []| and long enough for steps";
  std::string line;
  AppendEscaped(line, neighbours);
  EXPECT_EQ(line, neighbours);
}

}  // namespace
}  // namespace quindova::run
