// quindova-batch stopped by a signal or by a log it can no longer write, as a real process
// on real trees: every change it made is in the log and the journal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/tests/JournalFixture.h"
#include "run/WalkSteps.h"

namespace quindova::cli {
namespace {

// The journaled runs, started as child processes that can be signalled and whose output
// can go into a pipe.
class Stopped : public Journaled {
 protected:
  // Starts quindova-batch with `args`, standard output into `outFd` and standard error to a
  // file; gives the child's id.
  pid_t Start(std::vector<std::string> args, int outFd) {
    args.insert(args.begin(), QUINDOVA_BATCH_PROGRAM);
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string errPath = scratch / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(outFd, STDOUT_FILENO);
      ::dup2(err, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return child;
  }

  Outcome Finish(pid_t child) {
    Outcome outcome;
    int wstatus = 0;
    ::waitpid(child, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.err = ReadFile(scratch / "stderr");
    return outcome;
  }

  // Runs with standard output into a pipe; once the first bytes have come through, sends
  // `signal`, or closes the pipe when `signal` is 0, and reads on to the end.
  Outcome RunInterrupted(std::vector<std::string> args, int signal) {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);  // the child keeps only its standard output
    const pid_t child = Start(std::move(args), fds[1]);
    ::close(fds[1]);
    std::string out;
    char buffer[65536];
    ssize_t got = ::read(fds[0], buffer, sizeof buffer);
    if (got > 0) out.append(buffer, static_cast<std::size_t>(got));
    if (signal != 0) {
      ::kill(child, signal);
      while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(got));
      }
    }
    ::close(fds[0]);
    Outcome outcome = Finish(child);
    outcome.out = std::move(out);
    return outcome;
  }
};

// A stop signal lets the run finish the entry in hand and its line, flush the log and the
// journal, say how to undo, and exit with 128 + the signal; the undo then takes it back.
TEST_F(Stopped, AStopSignalLeavesEveryChangeInTheLogAndTheJournal) {
  constexpr int kFiles = 8000;
  const std::string folder = ManyFiles(kFiles);
  const std::set<std::string> original = tree.names(folder);
  const std::string job = SaveProfile(folder + "f*");

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const Outcome run = RunInterrupted({job}, signal);
    ASSERT_EQ(run.status, 128 + signal) << run.err;
    ASSERT_FALSE(run.out.empty());
    ASSERT_EQ(run.out.back(), '\n');
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_LT(lines.size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(run.err, "quindova-batch: stopped after " + std::to_string(lines.size()) +
                           " entries; `quindova-batch --undo` takes the run back\n");
    ExpectEveryChangeRecorded(folder, lines.size(), &lines);

    const Outcome undo = Run({"--undo"});
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(Lines(undo.out).size(), lines.size());
    EXPECT_EQ(tree.names(folder), original);
    std::filesystem::remove_all(RunsFolder());
  }
}

// A log that can no longer be written stops the run before its next batch, however much
// the stream buffers: at most one batch is changed unlogged, every change is in the journal,
// and the undo takes the run back whole. The lines are short, so that the whole log would
// fit in the stream's buffer; on one thread and with several folders at once.
TEST_F(Stopped, ALogThatCannotBeWrittenStopsTheRunBeforeItsNextBatch) {
  constexpr std::size_t kFiles = 3 * run::kBatchEntries;
  const std::string folder = "s/";
  tree.createDir(folder);
  for (std::size_t i = 0; i < kFiles; ++i)
    tree.createFile(folder + "f" + std::to_string(10000 + i));
  const std::string job = SaveProfile(folder + "f*");
  struct Case {
    const char* what;
    bool closedPipe;
    const char* reason;
  };
  for (const char* jobs : {"1", "4"}) {
    for (const Case& c : {Case{"full medium", false, "No space left on device"},
                          Case{"closed pipe", true, "Broken pipe"}}) {
      SCOPED_TRACE(std::string(c.what) + ", --jobs " + jobs);
      const Outcome run = c.closedPipe ? RunInterrupted({"--jobs", jobs, job}, 0)
                                       : Run({"--jobs", jobs, job}, "/dev/full");
      EXPECT_EQ(run.status, 3);
      const std::string start =
          std::string("quindova-batch: cannot write the log: ") + c.reason + "; stopped after ";
      ASSERT_TRUE(run.err.starts_with(start)) << run.err;
      const std::size_t entries = std::stoul(run.err.substr(start.size()));
      EXPECT_GT(entries, 0u);
      EXPECT_LE(entries, run::kBatchEntries);
      EXPECT_TRUE(run.err.ends_with(" entries; `quindova-batch --undo` takes the run back\n"));
      ExpectEveryChangeRecorded(folder, entries, nullptr);

      EXPECT_EQ(Run({"--undo"}).status, 0);
      EXPECT_TRUE(Renamed(folder).empty());
      std::filesystem::remove_all(RunsFolder());
    }
  }
}

// With several folders treated at once a stop still finishes only the entries in hand: every
// file that lost its extension has its line and its journal record, and the lines come in
// the order a walk on one thread gives them, a folder's lines after every earlier folder's.
TEST_F(Stopped, AStopSignalWithSeveralFoldersAtOnceLeavesEveryChangeRecorded) {
  constexpr int kFolders = 24;
  constexpr int kFilesEach = 400;
  for (int f = 0; f < kFolders; ++f) {
    const std::string folder = "d" + std::to_string(10 + f) + std::string(100, 'd');
    tree.createDir(folder);
    for (int i = 0; i < kFilesEach; ++i) {
      tree.createFile(folder + "/f" + std::to_string(1000 + i) + std::string(100, 'n') + ".txt");
    }
  }
  Profile p;
  p.texts[profile::kPattern] = tree / "*";
  p.flags[profile::kModifyName] = true;
  p.flags[profile::kRemovePostfix] = true;
  const std::string job = scratch / "job.profile";
  ASSERT_TRUE(profile::SaveProfileFile(job, p).ok());

  const Outcome run = RunInterrupted({"--jobs", "4", job}, SIGINT);
  ASSERT_EQ(run.status, 128 + SIGINT) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  std::set<std::string> renamed;
  for (const std::string& folder : tree.names()) {
    for (const std::string& name : tree.names(folder)) {
      if (!name.ends_with(".txt")) renamed.insert(tree / (folder + "/" + name));
    }
  }
  std::set<std::string> logged;
  std::string previousFolder;
  for (const std::string& line : lines) {
    const std::string oldPath = line.substr(0, line.find(' '));
    const std::string folder = oldPath.substr(0, oldPath.rfind('/') + 1);
    EXPECT_GE(folder, previousFolder) << line;  // the folders' names sort as they are walked
    previousFolder = folder;
    if (oldPath.ends_with(".txt")) logged.insert(folder + line.substr(line.rfind(' ') + 1));
  }
  EXPECT_LT(renamed.size(), static_cast<std::size_t>(kFolders * kFilesEach));
  EXPECT_EQ(logged, renamed);
  std::set<std::string> journaled;
  for (const run::JournalChange& change : OnlyJournal().changes) {
    journaled.insert(change.folder + change.newName);
  }
  for (const std::string& path : renamed) EXPECT_TRUE(journaled.contains(path)) << path;
}

}  // namespace
}  // namespace quindova::cli
