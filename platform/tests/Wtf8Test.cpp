// The 8-bit form of Windows names: every sequence of UTF-16 units, lone surrogates included,
// has exactly one form and comes back unit for unit.

#include "platform/Wtf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quindova::platform {
namespace {

TEST(Wtf8, EveryUnitSequenceRoundTrips) {
  struct Row {
    std::u16string units;
    std::string bytes;
  };
  const Row rows[] = {
      {u"", ""},
      {u"plain.txt", "plain.txt"},
      {u"\u00e9t\u00e9", "\xC3\xA9t\xC3\xA9"},
      {u"\U0001F600.jpg", "\xF0\x9F\x98\x80.jpg"},  // a pair is one character
      {std::u16string(1, char16_t(0xD800)) + u"a",
       "\xED\xA0\x80"
       "a"},                                                          // lone high
      {u"a" + std::u16string(1, char16_t(0xDFFF)), "a\xED\xBF\xBF"},  // lone low
      // A low before a high is no pair: two lone surrogates.
      {std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "\xED\xB0\x80\xED\xA0\x80"},
      {std::u16string{char16_t(0xFFFF)}, "\xEF\xBF\xBF"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Wtf8FromUtf16(row.units), row.bytes) << row.bytes;
    EXPECT_EQ(Utf16FromWtf8(row.bytes), row.units) << row.bytes;
  }
}

TEST(Wtf8, TextThatIsNoSuchFormIsRefused) {
  const std::string refused[] = {
      "\xFF",                      // not UTF-8
      "a\xC3",                     // cut short
      "\xC0\xAF",                  // overlong
      "\xED\xA0\x80\xED\xB0\x80",  // a pair written as two lone surrogates
      "\xF4\x90\x80\x80",          // above U+10FFFF
  };
  for (const std::string& bytes : refused) {
    EXPECT_EQ(Utf16FromWtf8(bytes), std::nullopt) << bytes;
  }
}

}  // namespace
}  // namespace quindova::platform
