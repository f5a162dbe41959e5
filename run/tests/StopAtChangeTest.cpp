// Runs and undos stopped, or killed, at a chosen change of a batch, on one worker and on
// several: the journal says exactly which changes were made, and plain undo, repeated until
// there is nothing left to undo, gives back the tree as it was before every run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/linux/LinuxFileServices.h"
#include "platform/linux/SystemCalls.h"
#include "run/Journal.h"
#include "run/RunBatch.h"
#include "run/Undo.h"
#include "run/tests/JournaledRun.h"
#include "run/tests/RunFixture.h"
#include "testsupport/TreePlatform.h"

namespace quindova::run {
namespace {

using platform::linux_fs::LinuxFileServices;
using testsupport::RecordingSink;
using testsupport::TempTree;

// A kernel whose `at`-th rename (counted over every worker) is the last one before the
// process stops: it asks the run to stop, or, for a kill, ends the process there.
class StopAtRename : public platform::linux_fs::SystemCalls {
 public:
  StopAtRename(int at, bool kill) : at_(at), kill_(kill) {}

  int RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                unsigned flags) override {
    const int count = ++renames_;
    if (count == at_ && kill_) ::_exit(kKilled);
    const int done = SystemCalls::RenameAt2(oldDirFd, oldPath, newDirFd, newPath, flags);
    if (count >= at_) stop.store(true);
    return done;
  }

  static constexpr int kKilled = 137;
  std::atomic<bool> stop{false};

 private:
  const int at_;
  const bool kill_;
  std::atomic<int> renames_{0};
};

struct StoppingSink : RecordingSink {
  explicit StoppingSink(const std::atomic<bool>& stop) : stop_(stop) {}
  bool StopRequested() override { return stop_.load(); }

 private:
  const std::atomic<bool>& stop_;
};

// The system's file services on `calls`, with as many workers as `workers`.
WalkJobs JobsOn(platform::linux_fs::SystemCalls& calls, unsigned workers) {
  return {workers, [&calls] { return std::make_unique<LinuxFileServices>(calls); }};
}

// A run and a plain undo as the program makes them, on `calls`.
void JournaledRun(const RunOptions& options, platform::linux_fs::SystemCalls& calls,
                  unsigned workers, const std::atomic<bool>& stop) {
  LinuxFileServices files(calls);
  StoppingSink sink(stop);
  testsupport::RunInRunsFolder(options, sink, files, JobsOn(calls, workers));
}

bool PlainUndo(platform::linux_fs::SystemCalls& calls, unsigned workers,
               const std::atomic<bool>& stop) {
  LinuxFileServices files(calls);
  StoppingSink sink(stop);
  return testsupport::PlainUndo(sink, files, JobsOn(calls, workers)).has_value();
}

// Does `work` in a child process, which the kernel of `calls` may end mid-way; gives its exit
// status.
int InChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    work();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every path below the tree's root.
std::set<std::string> Paths(const TempTree& tree) {
  std::set<std::string> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.path())) {
    paths.insert(entry.path().string().substr(tree.path().size()));
  }
  return paths;
}

class StopAtChange : public ::testing::Test {
 protected:
  void SetUp() override {
    // Small folders that one durable write journals together, and a folder bigger than a
    // batch. Their names start with "fg": the first run takes off the "f", the second the
    // "g"; the folders keep their names and so are walked.
    for (int folder = 0; folder < 30; ++folder) {
      const std::string name = "d" + std::to_string(10 + folder) + "/";
      tree.createDir(name);
      for (int file = 0; file < 60; ++file) tree.createFile(name + "fg" + std::to_string(file));
    }
    tree.createDir("big/");
    for (int file = 0; file < 5000; ++file) tree.createFile("big/fg" + std::to_string(file));
  }

  RunOptions Removing(const char* text, const std::string& mask = "*") const {
    RunOptions options = testsupport::Pattern(tree.path() + mask);
    options.modifyName = true;
    options.removeFromName = true;
    options.removeText = text;
    return options;
  }

  // Checks that each change of the newest journal is on disk exactly when the journal says it
  // was made. Workers may have made every change journaled before they saw the stop, or
  // only some of a durable write's several folders.
  void ExpectJournalTellsWhatWasMade() {
    Journal journal;
    const std::optional<std::string> newest =
        NewestRunToUndo(DefaultJournalFolder(), nullptr, &journal);
    ASSERT_TRUE(newest);
    std::size_t made = 0;
    for (const JournalChange& change : journal.changes) {
      const bool renamed = std::filesystem::exists(change.folder + change.newName);
      EXPECT_EQ(renamed, change.renameMade()) << change.folder << change.listedName;
      made += renamed;
    }
    EXPECT_GT(made, 0u);
  }

  TempTree state;
  const testsupport::StateHomeOverride home{state.path()};
  TempTree tree;
};

TEST_F(StopAtChange, UndoingUntilNothingIsLeftGivesBackTheTreeBeforeEveryRun) {
  struct Case {
    unsigned workers;
    bool kill;
    int runStopsAt;   // the rename of the second run it stops or is killed at
    int undoStopsAt;  // likewise for the first undo of it
  };
  const std::set<std::string> original = Paths(tree);
  for (const Case c :
       {Case{1, false, 30, 20}, Case{1, true, 4500, 4100}, Case{2, false, 700, 300},
        Case{2, true, 1900, 30}, Case{3, false, 5200, 5000}, Case{3, true, 4900, 150}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.workers << " workers, " << (c.kill ? "killed" : "stopped") << " at "
                 << c.runStopsAt << " and " << c.undoStopsAt);
    std::filesystem::remove_all(state.path() + "quindova");
    platform::linux_fs::SystemCalls plain;
    const std::atomic<bool> never{false};
    JournaledRun(Removing("f"), plain, c.workers, never);

    StopAtRename runCalls(c.runStopsAt, c.kill);
    if (c.kill) {
      ASSERT_EQ(InChild([&] { JournaledRun(Removing("g"), runCalls, c.workers, runCalls.stop); }),
                StopAtRename::kKilled);
    } else {
      JournaledRun(Removing("g"), runCalls, c.workers, runCalls.stop);
      ExpectJournalTellsWhatWasMade();
    }

    StopAtRename undoCalls(c.undoStopsAt, c.kill);
    if (c.kill) {
      ASSERT_EQ(InChild([&] { PlainUndo(undoCalls, c.workers, undoCalls.stop); }),
                StopAtRename::kKilled);
    } else {
      ASSERT_TRUE(PlainUndo(undoCalls, c.workers, undoCalls.stop));
    }

    int undos = 0;
    while (PlainUndo(plain, c.workers, never)) ASSERT_LT(++undos, 4);
    EXPECT_EQ(Paths(tree), original);
  }
}

// A log that pauses the run, as a front end does while it asks whether to stop: once paused,
// every thread that would change an entry waits until the pause ends, and is told then
// whether to go on.
class PausingSink : public RecordingSink {
 public:
  void Pause() {
    const std::lock_guard lock(mutex_);
    paused_ = true;
  }
  void Resume(bool stop) {
    {
      const std::lock_guard lock(mutex_);
      paused_ = false;
      stop_ = stop;
    }
    changed_.notify_all();
  }
  // Waits until a thread waits at the pause; gives how many entries were let through before,
  // which no further entry joins while paused. None when the run ended first.
  std::optional<int> WaitUntilPaused() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ > 0 || ended_; });
    if (waiting_ == 0) return std::nullopt;
    return granted_;
  }
  void End() {
    {
      const std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  bool MayChangeNext() override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !paused_; });
    --waiting_;
    if (stop_) return false;
    ++granted_;
    return true;
  }
  bool StopRequested() override {
    const std::lock_guard lock(mutex_);
    return stop_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool paused_ = false;
  bool stop_ = false;
  bool ended_ = false;
  int waiting_ = 0;
  int granted_ = 0;
};

// A kernel that pauses `sink` as its `at`-th rename of a file begins (counted over every
// worker), and counts the renames of files made.
class PauseAtRename : public platform::linux_fs::SystemCalls {
 public:
  PauseAtRename(int at, PausingSink& sink) : at_(at), sink_(sink) {}

  int RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                unsigned flags) override {
    // An entry renamed inside its folder, not a file of the program's own state.
    const bool file = oldDirFd != AT_FDCWD;
    if (file && ++started_ == at_) sink_.Pause();
    const int done = SystemCalls::RenameAt2(oldDirFd, oldPath, newDirFd, newPath, flags);
    if (file) {
      {
        const std::lock_guard lock(mutex_);
        ++made_;
      }
      madeOne_.notify_all();
    }
    return done;
  }

  void WaitForRenames(int count) {
    std::unique_lock lock(mutex_);
    madeOne_.wait(lock, [&] { return made_ >= count; });
  }
  int Renames() {
    const std::lock_guard lock(mutex_);
    return made_;
  }

 private:
  const int at_;
  PausingSink& sink_;
  std::atomic<int> started_{0};
  std::mutex mutex_;
  std::condition_variable madeOne_;
  int made_ = 0;
};

// Paused at a chosen rename, on one worker and on several, a run or an undo changes nothing
// more until the pause ends: every change let through before is whole on disk. Let go, it
// goes on to its end; stopped, the journal says exactly which changes were made, and undoing
// gives back the tree as it was.
TEST_F(StopAtChange, APausedRunOrUndoChangesNothingUntilTheAnswer) {
  struct Case {
    bool undo;  // else the run
    unsigned workers;
    int pausedAt;  // the rename at which the pause is asked
    bool stop;     // the answer
  };
  // The same folders again, named so that a mask holding "g" lists every file and folder but
  // none of the entries "." and "..".
  for (int folder = 0; folder < 30; ++folder) {
    const std::string name = "p/g" + std::to_string(10 + folder) + "/";
    tree.createDir(name);
    for (int file = 0; file < 60; ++file) tree.createFile(name + "fg" + std::to_string(file));
  }
  tree.createDir("p/gbig/");
  for (int file = 0; file < 5000; ++file) tree.createFile("p/gbig/fg" + std::to_string(file));
  const RunOptions removingF = Removing("f", "p/*g*");
  const std::set<std::string> original = Paths(tree);
  const int files = 30 * 60 + 5000;
  const int rootEntries = 31;  // the folders, each let through and none renamed
  for (const Case c :
       {Case{false, 1, 30, false}, Case{false, 1, 4200, true}, Case{false, 3, 700, false},
        Case{false, 3, 2500, true}, Case{true, 1, 20, true}, Case{true, 1, 4500, false},
        Case{true, 3, 300, true}, Case{true, 3, 1500, false}}) {
    SCOPED_TRACE(::testing::Message()
                 << (c.undo ? "undo" : "run") << ", " << c.workers << " workers, paused at "
                 << c.pausedAt << (c.stop ? ", Yes" : ", No"));
    std::filesystem::remove_all(state.path() + "quindova");
    platform::linux_fs::SystemCalls plain;
    const std::atomic<bool> never{false};
    if (c.undo) JournaledRun(removingF, plain, c.workers, never);

    PausingSink sink;
    PauseAtRename calls(c.pausedAt, sink);
    std::thread work([&] {
      LinuxFileServices services(calls);
      if (c.undo) {
        testsupport::PlainUndo(sink, services, JobsOn(calls, c.workers));
      } else {
        testsupport::RunInRunsFolder(removingF, sink, services, JobsOn(calls, c.workers));
      }
      sink.End();
    });
    const std::optional<int> paused = sink.WaitUntilPaused();
    if (!paused) {
      work.join();
      FAIL() << "the run went on to its end without pausing";
    }
    const int letThrough = *paused;
    // An undo is asked about its changes alone; a run about each entry, the folders too.
    const int renames = c.undo ? letThrough : letThrough - rootEntries;
    EXPECT_GE(renames, c.pausedAt);
    calls.WaitForRenames(renames);
    // Only a sanity check: the threads wait on the answer, not on time.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(calls.Renames(), renames);
    sink.Resume(c.stop);
    work.join();

    EXPECT_EQ(calls.Renames(), c.stop ? renames : files);
    if (c.stop && !c.undo) ExpectJournalTellsWhatWasMade();
    int undos = 0;
    while (PlainUndo(plain, c.workers, never)) ASSERT_LT(++undos, 4);
    EXPECT_EQ(Paths(tree), original);
  }
}

}  // namespace
}  // namespace quindova::run
