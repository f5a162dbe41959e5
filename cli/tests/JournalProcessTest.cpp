// quindova-batch's journal, undo and safe stop, as a real process on real trees.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "profile/Profile.h"
#include "run/Journal.h"
#include "testsupport/TempTree.h"

namespace quindova::cli {
namespace {

using profile::Profile;
using testsupport::ReadFile;
using testsupport::TempTree;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class Journaled : public ::testing::Test {
 protected:
  TempTree tree;     // the files the runs work on
  TempTree scratch;  // profiles and captured output
  TempTree state;    // this test's own XDG_STATE_HOME, inherited by every run

  void SetUp() override {
    if (const char* earlier = std::getenv("XDG_STATE_HOME")) earlierState_ = earlier;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  }
  void TearDown() override {
    if (earlierState_) {
      ::setenv("XDG_STATE_HOME", earlierState_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }
  std::optional<std::string> earlierState_;

  std::string RunsFolder() const { return state / "quindova/runs/"; }

  std::set<std::string> Journals() const {
    std::set<std::string> names;
    if (!std::filesystem::exists(RunsFolder())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(RunsFolder())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string SaveProfile(const std::string& mask, const std::string& prefix = "x_") {
    Profile p;
    p.texts[profile::kPattern] = tree / mask;
    p.flags[profile::kModifyName] = true;
    p.flags[profile::kAddPrefix] = true;
    p.texts[profile::kPrefix] = prefix;
    const std::string path = scratch / "job.profile";
    EXPECT_TRUE(profile::SaveProfileFile(path, p).ok());
    return path;
  }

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

  // Runs to the end with standard output in a file, or in `outPath` when given.
  Outcome Run(std::vector<std::string> args, const std::string& outPath = {}) {
    const std::string path = outPath.empty() ? scratch / "stdout" : outPath;
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Outcome outcome = Finish(Start(std::move(args), out));
    ::close(out);
    if (outPath.empty()) outcome.out = ReadFile(path);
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

  // A folder of `count` files with long names, so that the log runs to megabytes and goes
  // out in blocks while the run is still far from its end.
  std::string ManyFiles(int count) {
    const std::string folder = std::string(150, 'd') + "/";
    tree.createDir(folder);
    for (int i = 0; i < count; ++i) {
      tree.createFile(folder + "f" + std::to_string(100000 + i) + std::string(120, 'n'));
    }
    return folder;
  }

  // The names in `folder` that bear the prefix x_.
  std::set<std::string> Renamed(const std::string& folder) const {
    std::set<std::string> renamed;
    for (const std::string& name : tree.names(folder)) {
      if (name.starts_with("x_")) renamed.insert(name);
    }
    return renamed;
  }

  run::Journal OnlyJournal() {
    const std::set<std::string> journals = Journals();
    EXPECT_EQ(journals.size(), 1u);
    run::Journal journal;
    if (journals.empty()) return journal;
    EXPECT_TRUE(run::ReadJournal(RunsFolder() + *journals.begin(), journal).ok());
    return journal;
  }

  // What a stopped or failing run left: every entry it changed has its line (when the log
  // could be written) and its journal record.
  void ExpectEveryChangeRecorded(const std::string& folder, std::size_t changed,
                                 const std::vector<std::string>* lines) {
    const std::set<std::string> renamed = Renamed(folder);
    EXPECT_EQ(renamed.size(), changed);
    if (lines) {
      ASSERT_EQ(lines->size(), changed);
      for (const std::string& line : *lines) {
        const std::string name = line.substr(line.rfind(" renamed to ") + 12);
        EXPECT_TRUE(renamed.contains(name)) << line;
      }
    }
    std::set<std::string> journaled;
    for (const run::JournalChange& change : OnlyJournal().changes) journaled.insert(change.newName);
    for (const std::string& name : renamed) EXPECT_TRUE(journaled.contains(name)) << name;
  }
};

// A stop signal lets the run finish the entry in hand and its line, flush the log and the
// journal, say how to undo, and exit with 128 + the signal; the undo then takes it back.
TEST_F(Journaled, AStopSignalLeavesEveryChangeInTheLogAndTheJournal) {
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

// With several folders treated at once a stop still finishes only the entries in hand: every
// file that lost its extension has its line and its journal record, and the lines come in
// the order a walk on one thread gives them, a folder's lines after every earlier folder's.
TEST_F(Journaled, AStopSignalWithSeveralFoldersAtOnceLeavesEveryChangeRecorded) {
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

// --jobs 1 and several jobs print the same bytes and end with the same status.
TEST_F(Journaled, SeveralJobsPrintWhatOneJobPrints) {
  Profile p;
  p.texts[profile::kPattern] = tree / "*";
  p.flags[profile::kModifyName] = true;
  p.flags[profile::kRemovePostfix] = true;
  const std::string job = scratch / "job.profile";
  ASSERT_TRUE(profile::SaveProfileFile(job, p).ok());
  std::vector<Outcome> runs;
  for (const char* jobs : {"1", "3"}) {
    std::filesystem::remove_all(tree.path());
    std::filesystem::create_directory(tree.path());
    for (int f = 0; f < 12; ++f) {
      const std::string folder = "d" + std::to_string(f) + "/e";
      tree.createDir(folder);
      for (int i = 0; i < 30; ++i) tree.createFile(folder + "/" + std::to_string(i) + ".txt");
      tree.createFile(folder + "/7");  // taken: 7.txt keeps its name
    }
    runs.push_back(Run({"--jobs", jobs, "--no-journal", job}));
  }
  EXPECT_EQ(runs[0].status, 3) << runs[0].err;
  EXPECT_EQ(runs[1].status, runs[0].status);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(Lines(runs[0].out).size(), 2u + 12 + 12 * (3 + 33));
}

// A log that can no longer be written stops the run after the entry in hand, instead of
// changing on unrecorded; the journal holds every change made.
TEST_F(Journaled, ALogThatCannotBeWrittenStopsTheRun) {
  constexpr int kFiles = 8000;
  const std::string folder = ManyFiles(kFiles);
  const std::string job = SaveProfile(folder + "f*");
  struct Case {
    const char* what;
    bool closedPipe;
    const char* reason;
  };
  for (const Case& c : {Case{"full medium", false, "No space left on device"},
                        Case{"closed pipe", true, "Broken pipe"}}) {
    SCOPED_TRACE(c.what);
    const Outcome run = c.closedPipe ? RunInterrupted({job}, 0) : Run({job}, "/dev/full");
    EXPECT_EQ(run.status, 3);
    const std::string start =
        std::string("quindova-batch: cannot write the log: ") + c.reason + "; stopped after ";
    ASSERT_TRUE(run.err.starts_with(start)) << run.err;
    const std::size_t entries = std::stoul(run.err.substr(start.size()));
    EXPECT_LT(entries, static_cast<std::size_t>(kFiles));
    EXPECT_TRUE(run.err.ends_with(" entries; `quindova-batch --undo` takes the run back\n"));
    ExpectEveryChangeRecorded(folder, entries, nullptr);

    EXPECT_EQ(Run({"--undo"}).status, 0);
    EXPECT_TRUE(Renamed(folder).empty());
    std::filesystem::remove_all(RunsFolder());
  }
}

// Without a journal that can be written, the run does not start.
TEST_F(Journaled, AJournalThatCannotBeWrittenRefusesTheRun) {
  tree.createFile("a");
  const std::string job = SaveProfile("*");
  const std::string notAFolder = scratch.createFile("file");
  const std::string taken = scratch.createFile("taken.journal", "mine");
  struct Case {
    std::vector<std::string> args;
    std::string state;  // XDG_STATE_HOME
    std::string reason;
  };
  const Case cases[] = {
      {{job}, notAFolder, notAFolder + "/quindova/runs/: a part of the path is not a folder"},
      {{"--journal", scratch / "missing/j", job}, state.path(), "no such folder"},
      {{"--journal", taken, job}, state.path(), "the file exists already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ::setenv("XDG_STATE_HOME", c.state.c_str(), 1);
    const Outcome run = Run(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "quindova-batch: cannot write the journal: " + c.reason + "; nothing was changed\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(tree.names(), std::set<std::string>{"a"});
  }
  EXPECT_EQ(ReadFile(taken), "mine");
}

TEST_F(Journaled, UndoTakesBackTheNewestRunOnce) {
  for (const char* name : {"a", "b"}) tree.createFile(name);
  const std::string job = SaveProfile("*");
  ASSERT_EQ(Run({job}).status, 0);
  ASSERT_EQ(Run({"--pattern", tree / "x_a", job}).status, 0);  // x_a becomes x_x_a
  EXPECT_EQ(Journals().size(), 2u);

  Outcome undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, tree / "x_x_a  restored to x_a\n");
  undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(undo.out, tree / "x_b  restored to b\n" + tree / "x_a  restored to a\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b"}));

  undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 2);
  EXPECT_EQ(undo.err, "quindova-batch: no run to undo in " + RunsFolder() + "\n");
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b"}));
}

TEST_F(Journaled, JournalOptionsAndRunsThatNeedNone) {
  tree.createFile("a");
  const std::string job = SaveProfile("*");
  const std::string mine = scratch / "my.journal";
  ASSERT_EQ(Run({"--journal", mine, job}).status, 0);
  EXPECT_TRUE(Journals().empty());
  ASSERT_EQ(Run({"--no-journal", "--pattern", tree / "x_a", job}).status, 0);
  ASSERT_EQ(Run({"--dry-run", job}).status, 0);
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(tree.names(), std::set<std::string>{"x_x_a"});

  // The run of x_a is in no journal: taking back the first run finds its new name gone.
  Outcome undo = Run({"--undo", mine});
  EXPECT_EQ(undo.status, 3);
  EXPECT_EQ(undo.out, tree / "x_a  restored to a (rename failed: no entry bears the new name)\n");
  std::filesystem::rename(tree / "x_x_a", tree / "x_a");
  undo = Run({"--undo", mine});
  EXPECT_EQ(undo.status, 0);
  EXPECT_EQ(tree.names(), std::set<std::string>{"a"});
  // Twice: nothing left to change.
  undo = Run({"--undo", mine});
  EXPECT_EQ(undo.status, 0);
  EXPECT_EQ(undo.out, "");
  EXPECT_EQ(tree.names(), std::set<std::string>{"a"});

  const std::string garbage = scratch.createFile("garbage.journal", "not a journal\n");
  undo = Run({"--undo", garbage});
  EXPECT_EQ(undo.status, 2);
  EXPECT_EQ(undo.err,
            "quindova-batch: cannot read the journal \"" + garbage + "\": not a journal\n");
}

}  // namespace
}  // namespace quindova::cli
