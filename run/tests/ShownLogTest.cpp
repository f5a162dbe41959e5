// A run's lines as windows keep them: every line comes back as shown, however it shares
// its start with the lines before it.

#include "run/ShownLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/LogLine.h"

namespace quindova::run {
namespace {

// Lines share their starts in every way a run's lines can: each comes back whole.
TEST(ShownLog, GivesBackEveryLineAsShown) {
  const std::string deep = "/top/a folder with a long name/and another one below it/";
  const std::vector<std::string> lines = {
      deep + ".  renamed to .",
      deep + "x.txt  renamed to x.txt",
      deep + "y.txt (hidden file) renamed to y.txt",
      deep + "sub/z.txt  renamed to z.txt",  // a folder below: the first line of its own
      deep + "sub/\xE9.txt  renamed to \xE9.txt",
      deep + "sub/",  // shorter than the line it shares with
      deep + "sub/",  // the same again
      "",
      "/elsewhere  renamed to elsewhere",
      deep + std::string(3 << 20, 'n') + "  renamed to big",  // longer than a block
      deep + "sub/last  renamed to last",
  };
  ShownLog filled;
  for (const std::string& line : lines) filled.Append(line);
  // Moved, the lines go along; the log left behind starts afresh.
  ShownLog log = std::move(filled);
  filled.Append(deep + "again");
  ASSERT_EQ(filled.LineCount(), 1u);
  EXPECT_EQ(filled.Line(0), deep + "again");
  ASSERT_EQ(log.LineCount(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string shown;
    AppendShownUtf8(shown, lines[i]);
    EXPECT_EQ(log.Line(i), shown) << i;
  }
}

}  // namespace
}  // namespace quindova::run
