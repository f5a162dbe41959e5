// quindova-batch's journal and undo, as a real process on real trees.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/tests/JournalFixture.h"

namespace quindova::cli {
namespace {

// Without a journal that can be written, the run does not start.
TEST_F(Journaled, AJournalThatCannotBeWrittenRefusesTheRun) {
  tree.createFile("a");
  const std::string job = SaveProfile("*");
  const std::string notAFolder = scratch.createFile("file");
  const std::string taken = scratch.createFile("taken.journal", "mine");
  struct Case {
    std::vector<std::string> args;
    std::string state;  // the state home
    std::string reason;
  };
  const Case cases[] = {
      {{job},
       notAFolder,
       RunsFolderIn(notAFolder + platform::PathSeparator()) +
           ": a part of the path is not a folder"},
      {{"--journal", scratch / "missing/j", job}, state.path(), "no such folder"},
      {{"--journal", taken, job}, state.path(), "the file exists already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    stateHome.Set(c.state);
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
  // It ends with what failed; it changed nothing, so its journal is not kept, nor named.
  EXPECT_EQ(undo.err, "quindova-batch: 1 of 1 entry failed; first: " + tree / "x_a" +
                          "  restored to a (rename failed: no entry bears the new name)\n");
  std::filesystem::rename(FsPath(tree / "x_x_a"), FsPath(tree / "x_a"));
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

// An undo names the journal it wrote, which brings the run back when undone in turn; a run
// that exits with status 3 ends with how many of its entries failed and the first of them.
TEST_F(Journaled, UndoNamesItsJournalAndFailuresAreSummedUp) {
  for (const char* name : {"a", "b", "cc", "x_cc"}) tree.createFile(name);
  const std::string job = SaveProfile("?");
  ASSERT_EQ(Run({job}).status, 0);
  const std::set<std::string> afterRun = Journals();
  ASSERT_EQ(afterRun.size(), 1u);

  Outcome undo = Run({"--undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_EQ(tree.names(), (std::set<std::string>{"a", "b", "cc", "x_cc"}));
  std::set<std::string> added = Journals();
  for (const std::string& name : afterRun) added.erase(name);
  ASSERT_EQ(added.size(), 1u);
  const std::string undoJournal = RunsFolder() + *added.begin();
  EXPECT_TRUE(undo.err.starts_with("quindova-batch: this undo's journal is " + undoJournal +
                                   "; `quindova-batch --undo "))
      << undo.err;
  EXPECT_TRUE(undo.err.ends_with(" makes the changes again\n")) << undo.err;
  EXPECT_NE(undo.err.find(undoJournal, undo.err.find('`')), std::string::npos) << undo.err;

  const Outcome redo = Run({"--undo", undoJournal});
  EXPECT_EQ(redo.status, 0) << redo.err;
  EXPECT_EQ(tree.names(), (std::set<std::string>{"x_a", "x_b", "cc", "x_cc"}));
  EXPECT_TRUE(redo.err.starts_with("quindova-batch: this undo's journal is ")) << redo.err;

  // cc cannot become the x_cc that is there.
  const Outcome failing = Run({"--pattern", tree / "c*", "--prefix", "x_"});
  EXPECT_EQ(failing.status, 3);
  EXPECT_EQ(failing.out, tree / "cc  renamed to x_cc (rename failed: name exists)\n");
  EXPECT_EQ(failing.err, "quindova-batch: 1 of 1 entry failed; first: " + tree / "cc" +
                             "  renamed to x_cc (rename failed: name exists)\n");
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

}  // namespace
}  // namespace quindova::cli
