#include <gtest/gtest.h>

#include "platform/Mask.h"

namespace quindova::platform {
namespace {

struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

TEST(MaskMatchesTest, FollowsTheWindowsListingRules) {
  const MaskCase cases[] = {
      // "*.*" matches every name, those without a dot and the dot entries included.
      {"*.*", "report.txt", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*.*", ".profile", true},
      {"*", "README", true},
      {"*", "..", true},
      // "*" followed by "." runs up to the final dot.
      {"*.txt", "report.txt", true},
      {"*.txt", "a.b.txt", true},
      {"*.txt", "report.txt.bak", false},
      {"*.txt", "txt", false},
      {"*.txt", ".txt", true},
      {"*.txt", "..", false},
      {"a*.txt", "abc.txt", true},
      {"a*.txt", "bc.txt", false},
      {"*a.txt", "a.a.txt", true},
      // A trailing "." matches names without an extension.
      {"*.", "README", true},
      {"*.", "report.txt", false},
      {"*.", "a.b", false},
      {"README.", "README", true},
      {"README.", "README.md", false},
      {"*.", "trailing.", true},
      // "." before "*" or "?" also matches the end of the name.
      {"report.*", "report", true},
      {"report.*", "report.txt", true},
      {"report.*", "reports", false},
      {"a*.*", "abc", true},
      {"a.?", "a", true},
      {"a.?", "a.b", true},
      {"a.?", "a.bc", false},
      // "?" matches one character, or none at a dot or at the end.
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a.c", false},
      {"abc?", "abc", true},
      {"abc??", "abcd", true},
      {"abc??", "abcdef", false},
      {"a??.txt", "a.txt", true},
      {"a??.txt", "ab.txt", true},
      {"a??.txt", "abcd.txt", false},
      {"????????.???", "report.txt", true},
      {"???.txt", "report.txt", false},
      {"??????.???", "report.txt", true},
      {"??????.???", "report", true},
      // A plain "*" runs across dots.
      {"a*", "a.b.c", true},
      {"*z", "a.b.z", true},
      {"*b*", "a.b.c", true},
      // Letter case is ignored as NTFS's upper-case table ignores it, accents included;
      // exact otherwise. The table leaves alone what Unicode maps across scripts or to
      // ASCII, and everything outside the BMP.
      {"*.TXT", "report.txt", true},
      {"REPORT.txt", "Report.TXT", true},
      {"\xC3\x89t\xC3\xA9.txt", "\xC3\xA9T\xC3\x89.TXT", true},  // Été / éTÉ
      {"\u03A3*", "\u03C3x", true},                              // Σ / σ
      {"\u0178", "\u00FF", true},                                // Ÿ / ÿ
      {"\u212A.txt", "k.TXT", false},                            // the Kelvin sign is no K
      {"s*", "\u017F2", false},                                  // nor the long s an s
      {"\u039C*", "\u00B5", false},                              // nor the micro sign a mu
      {"\u03A3", "\u03C2", false},                               // nor the final sigma a sigma
      {"\u13A0", "\uAB70", false},  // Cherokee small letters are newer than the table
      {"\U00010400", "\U00010428", false},
      {"i", "\u0131", false},  // the dotless i and the dotted I are letters of their own
      {"I", "\u0130", false},
      {"report.txt", "report.txu", false},
      {"report.txt", "report.tx", false},
      {"report.txt", "report.txtx", false},
      // Bytes that are not UTF-8 match only themselves.
      {"a\xFF.txt", "a\xFF.txt", true},
      {"a\xFF.txt", "a\xFE.txt", false},
      {"a?.txt", "a\xFF.txt", true},
      // The empty mask matches nothing.
      {"", "", false},
      {"", "a", false},
      // Other characters stand for themselves.
      {"a<b", "a<b", true},
      {"a>b", "axb", false},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches)
        << "mask \"" << c.mask << "\" name \"" << c.name << '"';
  }
}

TEST(MaskMatcherTest, OneMatcherServesManyNames) {
  const MaskMatcher matcher("*.jpg");
  EXPECT_TRUE(matcher.Matches("a.jpg"));
  EXPECT_FALSE(matcher.Matches("a.png"));
  EXPECT_TRUE(matcher.Matches("B.JPG"));
  EXPECT_FALSE(matcher.Matches(""));
}

}  // namespace
}  // namespace quindova::platform
