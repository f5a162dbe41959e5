/*
 * Drives the progress line with a hand-set clock and collects what it writes, so its timing is
 * tested without waiting.
 */
#include "cli/ProgressLine.h"

#include <gtest/gtest.h>

namespace quindova::cli {
namespace {

using std::chrono::milliseconds;

class ProgressLineTest : public ::testing::Test {
 protected:
  ProgressLine::Clock::time_point now{};
  std::vector<std::string> written;
  // Both callbacks use the fixture's members, so `now` and `written` are declared before `line`.
  ProgressLine line{[this](std::string_view text) { written.emplace_back(text); },
                    [this] { return now; }};

  run::RunResult Counts(std::uint64_t entries) {
    run::RunResult r;
    r.foldersListed = 2;
    r.foldersQueued = 5;
    r.entriesListed = entries;
    r.renameFailures = 1;
    r.attributeFailures = 2;
    return r;
  }
};

TEST_F(ProgressLineTest, AShortRunShowsNothing) {
  now += milliseconds(499);
  line.Update(Counts(10));
  line.Finish();
  EXPECT_TRUE(written.empty());
}

// The first drawing comes at 500 ms. The update at 600 ms is dropped, and the one at 750 ms, 250
// ms later, is drawn. Failures add both kinds: 1 + 2 = 3.
TEST_F(ProgressLineTest, ALongRunRedrawsAtMostFourTimesASecondAndWipesAtTheEnd) {
  now += milliseconds(500);
  line.Update(Counts(1));
  now += milliseconds(100);
  line.Update(Counts(2));  // too soon after the first drawing
  now += milliseconds(150);
  line.Update(Counts(3));
  line.Finish();
  line.Finish();  // nothing left to wipe
  const std::vector<std::string> expected = {
      "\r\x1b[Kfolders done 2, queued 5, entries 1, failures 3",
      "\r\x1b[Kfolders done 2, queued 5, entries 3, failures 3",
      "\r\x1b[K",
  };
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace quindova::cli
