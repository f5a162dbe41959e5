// A run on a thread of its own: the same walk and lines as a direct run, a stop that lands
// between two entries, and progress handed out no more often than asked.

#include "run/BackgroundRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Paths.h"
#include "run/LogLine.h"
#include "run/tests/RunFixture.h"

namespace quindova::run {
namespace {

using testsupport::RunTree;

struct RecordingListener final : BackgroundRun::Listener {
  std::vector<std::uint64_t> reports;
  std::atomic<int> finished{0};
  std::thread::id calledFrom;

  void RunProgressed(std::uint64_t entries) override { reports.push_back(entries); }
  void RunFinished() override {
    calledFrom = std::this_thread::get_id();
    ++finished;
  }
};

std::vector<std::string> LinesOf(const ShownLog& log) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < log.LineCount(); ++i) lines.emplace_back(log.Line(i));
  return lines;
}

TEST(BackgroundRun, GivesTheDirectRunsLinesAsWindowsShowThem) {
  // A Latin-1 name where names are bytes; Windows names are UTF-16, so there an accented one.
  const std::string odd =
      platform::PathSeparator() == '/' ? "\xE9t\xE9.txt" : "\xC3\xA9t\xC3\xA9.txt";
  RunTree direct, background;
  for (RunTree* tree : {&direct, &background}) {
    tree->createFile("a.txt");
    tree->createFile(odd);
    tree->createDir("sub.d");
    tree->createFile("sub.d/b.txt");
  }
  const testsupport::RunOutcome expected =
      testsupport::RunAndRecord(testsupport::Prefixing(direct.path() + "*", "x_"));

  RecordingListener listener;
  BackgroundRun run(testsupport::Prefixing(background.path() + "*", "x_"),
                    platform::SystemFileServices(), listener);
  run.Start();
  run.Wait();
  EXPECT_TRUE(run.matched());
  EXPECT_EQ(listener.finished, 1);
  EXPECT_NE(listener.calledFrom, std::this_thread::get_id());
  EXPECT_EQ(run.result().renamed, expected.result.renamed);
  EXPECT_FALSE(run.result().stopped);

  std::vector<std::string> shown;
  for (const std::string& line : expected.lines) {
    std::string other = line;
    other.replace(0, direct.path().size(), background.path());
    shown.emplace_back();
    AppendShownUtf8(shown.back(), other);
  }
  const ShownLog log = run.TakeLog();
  EXPECT_EQ(LinesOf(log), shown);
  EXPECT_EQ(background.names(), std::set<std::string>({"x_a.txt", "x_sub.d", "x_" + odd}));
}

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

// Asks for the stop while the run is inside the rename of entry number `stopAt`.
class StoppingFileServices final : public platform::FileServices {
 public:
  BackgroundRun* run = nullptr;
  int stopAt = 0;

  std::vector<platform::ListedEntry> ListFolder(const std::string& folder,
                                                const std::string& mask) override {
    return real_.ListFolder(folder, mask);
  }
  bool CanListFolder(const std::string& folder) override { return real_.CanListFolder(folder); }
  bool Exists(const std::string& folder, const std::string& name) override {
    return real_.Exists(folder, name);
  }
  platform::Status RenameNoReplace(const std::string& folder, const std::string& name,
                                   const std::string& newName) override {
    if (++renames_ == stopAt) run->RequestStop();
    return real_.RenameNoReplace(folder, name, newName);
  }
  platform::Status SetAttributes(const std::string& folder, const std::string& name,
                                 std::uint32_t word) override {
    return real_.SetAttributes(folder, name, word);
  }

 private:
  platform::FileServices& real_ = platform::SystemFileServices();
  int renames_ = 0;
};

TEST(BackgroundRun, AStopEndsTheRunAfterTheEntryInHandAndItsLine) {
  RunTree tree;
  for (const char* name : {"a.t", "b.t", "c.t", "d.t"}) tree.createFile(name);
  StoppingFileServices files;
  files.stopAt = 2;
  RecordingListener listener;
  BackgroundRun run(testsupport::Prefixing(tree.path() + "*.t", "x_"), files, listener);
  files.run = &run;
  run.Start();
  run.Wait();

  EXPECT_TRUE(run.result().stopped);
  EXPECT_EQ(run.result().entriesListed, 2u);
  EXPECT_EQ(tree.names(), std::set<std::string>({"c.t", "d.t", "x_a.t", "x_b.t"}));
  EXPECT_EQ(LinesOf(run.TakeLog()),
            std::vector<std::string>(
                {tree.path() + "a.t  renamed to x_a.t", tree.path() + "b.t  renamed to x_b.t"}));
  EXPECT_EQ(listener.finished, 1);
}

TEST(BackgroundRun, ProgressIsPassedOnNoMoreOftenThanTheInterval) {
  RunTree tree;
  for (const char* folder : {"f1", "f2", "f3"}) {
    tree.createDir(folder);
    tree.createFile(folder + std::string("/x"));
  }
  struct Case {
    std::chrono::milliseconds interval;
    std::size_t reports;  // the run reports after each of its four folders
  };
  for (const Case& c : {Case{std::chrono::milliseconds(0), 4}, Case{std::chrono::hours(1), 1}}) {
    RecordingListener listener;
    BackgroundRun run(testsupport::Pattern(tree.path() + "*"), platform::SystemFileServices(),
                      listener, nullptr, c.interval);
    run.Start();
    run.Wait();
    EXPECT_EQ(listener.reports.size(), c.reports) << c.interval.count();
    EXPECT_TRUE(std::is_sorted(listener.reports.begin(), listener.reports.end()));
  }
}

}  // namespace
}  // namespace quindova::run
