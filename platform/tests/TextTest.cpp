#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/Text.h"

namespace quindova::platform {
namespace {

struct CountCase {
  const char* text;
  std::optional<std::int32_t> value;
};

TEST(ParseCountTest, ReadsExactlyTheAcceptedForms) {
  const CountCase cases[] = {
      {"3", 3},
      {"   3", 3},
      {"+3", 3},
      {"-2", -2},
      {"0", 0},
      {"-0", 0},
      {"007", 7},
      {"256", 256},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"000000000002147483647", 2147483647},
      {"$3", 3},
      {"x3", 3},
      {"X3", 3},
      {"0x3", 3},
      {"0X3", 3},
      {"$ff", 255},
      {"$FF", 255},
      {"0xaBc", 0xABC},
      {"$7FFFFFFF", 2147483647},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$000000000FFFFFFFF", -1},  // leading zeros are not significant
      {"  $10", 16},
      // Not a count:
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"3 ", std::nullopt},
      {" 3 ", std::nullopt},
      {"\t3", std::nullopt},
      {"abc", std::nullopt},
      {"3a", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-3", std::nullopt},
      {"- 3", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"x", std::nullopt},
      {"$g", std::nullopt},
      {"-$3", std::nullopt},
      {"+0x3", std::nullopt},
      {"$-3", std::nullopt},
      {"00x3", std::nullopt},
      {"$100000000", std::nullopt},  // nine significant digits
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"3.0", std::nullopt},
      {"1e3", std::nullopt},
  };
  for (const CountCase& c : cases) {
    EXPECT_EQ(ParseCount(c.text), c.value) << "text: \"" << c.text << '"';
  }
}

TEST(ParseCountTest, EmbeddedNulIsATrailingCharacter) {
  EXPECT_EQ(ParseCount(std::string("3\0", 2)), std::nullopt);
}

TEST(CharCountTest, CountsCodePointsAndEachInvalidByteOnce) {
  EXPECT_EQ(CharCount(""), 0u);
  EXPECT_EQ(CharCount("report.txt"), 10u);
  EXPECT_EQ(CharCount("caf\xC3\xA9"), 4u);       // é is two bytes
  EXPECT_EQ(CharCount("\xE2\x82\xAC"), 1u);      // € is three bytes
  EXPECT_EQ(CharCount("\xF0\x9F\x98\x80"), 1u);  // an emoji is four bytes
  EXPECT_EQ(CharCount("a\xFF"
                      "b"),
            3u);                     // a stray byte
  EXPECT_EQ(CharCount("\xC3"), 1u);  // a cut sequence
  EXPECT_EQ(CharCount("\xE2\x82"
                      "a"),
            3u);                                 // a cut sequence, then a letter
  EXPECT_EQ(CharCount("\xC0\xAF"), 2u);          // overlong "/"
  EXPECT_EQ(CharCount("\xED\xA0\x80"), 3u);      // a surrogate is not valid UTF-8
  EXPECT_EQ(CharCount("\xF4\x90\x80\x80"), 4u);  // above U+10FFFF
}

TEST(CharOffsetTest, FindsTheStartOfEachCharacter) {
  const std::string text = "\xC3\xA9t\xFF\xE2\x82\xAC";  // é t <FF> €
  EXPECT_EQ(CharOffset(text, 0), 0u);
  EXPECT_EQ(CharOffset(text, 1), 2u);
  EXPECT_EQ(CharOffset(text, 2), 3u);
  EXPECT_EQ(CharOffset(text, 3), 4u);
  EXPECT_EQ(CharOffset(text, 4), text.size());
  EXPECT_EQ(CharOffset(text, 99), text.size());
}

struct CaseCase {
  const char* text;
  const char* upper;
  const char* lower;
  const char* firstUpper;
};

TEST(CaseMappingTest, MapsEachCharacterSimplyAndLeavesInvalidBytes) {
  const CaseCase cases[] = {
      {"", "", "", ""},
      {"Report.TXT", "REPORT.TXT", "report.txt", "Report.txt"},
      {"rEPORT.TXT", "REPORT.TXT", "report.txt", "Report.txt"},
      {"_abc.TXT", "_ABC.TXT", "_abc.txt", "_abc.txt"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // été
      {"stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E",
       "stra\xC3\x9F"
       "e",
       "Stra\xC3\x9F"
       "e"},                                                                             // ß stays
      {"\xCE\xA3\xCE\xB1", "\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1", "\xCE\xA3\xCE\xB1"},  // Σα
      {"\xC3\xA9\xFF"
       "a",
       "\xC3\x89\xFF"
       "A",
       "\xC3\xA9\xFF"
       "a",
       "\xC3\x89\xFF"
       "a"},
      {"\xFF"
       "ab",
       "\xFF"
       "AB",
       "\xFF"
       "ab",
       "\xFF"
       "ab"},  // an invalid first byte stays
      {"\xC3"
       "a",
       "\xC3"
       "A",
       "\xC3"
       "a",
       "\xC3"
       "a"},                                                 // a cut sequence stays
      {"\xC8\xBA", "\xC8\xBA", "\xE2\xB1\xA5", "\xC8\xBA"},  // Ⱥ lowers to a longer ⱥ
  };
  for (const CaseCase& c : cases) {
    EXPECT_EQ(ToUpper(c.text), c.upper) << c.text;
    EXPECT_EQ(ToLower(c.text), c.lower) << c.text;
    EXPECT_EQ(ToFirstUpperRestLower(c.text), c.firstUpper) << c.text;
  }
}

TEST(CaseMappingTest, KeepsTheCharacterCount) {
  const std::string text = "\xC4\xB0stanbul \xC5\xBF \xE1\xBA\x9E";  // İ, ſ and ẞ
  EXPECT_EQ(CharCount(ToUpper(text)), CharCount(text));
  EXPECT_EQ(CharCount(ToLower(text)), CharCount(text));
}

// Letters whose simple mappings a plain system case mapping gets wrong (the micro sign, the
// dotless i, the long s, title-case digraphs, the final sigma, the Kelvin sign, the capital
// sharp s) and a letter outside the Basic Multilingual Plane: every platform maps them as
// Unicode does.
TEST(CaseMappingTest, SpecialLettersMapAsUnicodeSays) {
  struct Row {
    const char* text;
    const char* upper;
    const char* lower;
  };
  const Row rows[] = {
      {"\u00B5", "\u039C", "\u00B5"}, {"\u0131", "I", "\u0131"},
      {"\u017F", "S", "\u017F"},      {"\u01C5", "\u01C4", "\u01C6"},
      {"\u03C2", "\u03A3", "\u03C2"}, {"\u212A", "\u212A", "k"},
      {"\u1E9E", "\u1E9E", "\u00DF"}, {"\U00010428", "\U00010400", "\U00010428"},
      {"\u0130", "\u0130", "i"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ToUpper(row.text), row.upper) << row.text;
    EXPECT_EQ(ToLower(row.text), row.lower) << row.text;
  }
}

}  // namespace
}  // namespace quindova::platform
