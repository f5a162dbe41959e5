// The undo of the last run, as the logic's handler: asked first, journaled like a run, its
// lines in the log window, and nothing left to undo once it is done.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

#include "form/tests/FormFixture.h"
#include "testsupport/HeldFileServices.h"
#include "testsupport/TempTree.h"

namespace quindova::form::testing {
namespace {

class FormUndoTest : public ::testing::Test {
 protected:
  FormUndoTest() {
    if (const char* earlier = std::getenv("XDG_STATE_HOME")) earlierState_ = earlier;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  }
  ~FormUndoTest() override {
    if (earlierState_) {
      ::setenv("XDG_STATE_HOME", earlierState_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

  testsupport::TempTree state;  // this test's own journal folder
  testsupport::TempTree tree;
  Window window;
  Form1Logic& form = window.form;

 private:
  std::optional<std::string> earlierState_;
};

TEST_F(FormUndoTest, AsksThenTakesBackTheLastRunAndShowsItsLines) {
  tree.createFile("a.txt");
  tree.createFile("b.txt");
  form.UserSetsText(Edit1, tree.path() + "*.txt");
  window.Click({CheckBox12, CheckBox13});
  form.UserSetsText(Edit2, "x_");
  window.Click(Button3);
  ASSERT_EQ(tree.names(), std::set<std::string>({"x_a.txt", "x_b.txt"}));

  window.dialogs.yesNo = {false};
  form.UndoLastRun();
  ASSERT_EQ(window.dialogs.questions.size(), 1u);
  EXPECT_NE(window.dialogs.questions[0].find("takes back 2 renames and 0 flag changes"),
            std::string::npos)
      << window.dialogs.questions[0];
  EXPECT_EQ(tree.names(), std::set<std::string>({"x_a.txt", "x_b.txt"}));

  window.dialogs.yesNo = {true};
  form.UndoLastRun();
  EXPECT_EQ(tree.names(), std::set<std::string>({"a.txt", "b.txt"}));
  EXPECT_EQ(LinesOf(form.LogText()),
            std::vector<std::string>({tree / "x_b.txt" + "  restored to b.txt",
                                      tree / "x_a.txt" + "  restored to a.txt"}));
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_TRUE(form.Enabled(Button3));
  EXPECT_FALSE(form.Enabled(CheckBox1));  // by the restore table, as after a run

  form.UndoLastRun();
  EXPECT_EQ(window.dialogs.failures, std::vector<std::string>{"There is no run to undo."});
}

// An undo runs as a run does: on the worker, the title counting the changes taken back, and
// Escape pausing it between two of them while it asks whether to stop: No resumes it, Yes
// stops it there.
TEST_F(FormUndoTest, AnUndoHeldMidWayCountsInTheTitleAndPausesOnEscape) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Yes" : "No");
    testsupport::TempTree files;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) files.createFile(name);
    testsupport::HeldFileServices gate;
    BasicWindow<QueueRunner> held{FormSettings{"/", &gate}};
    held.form.UserSetsText(Edit1, files.path() + "*.txt");
    held.Click({CheckBox12, CheckBox13});
    held.form.UserSetsText(Edit2, "x_");
    held.Click(Button3);
    held.runner.RunUntil([&] { return !held.form.Running(); });
    ASSERT_EQ(files.names().size(), 4u);
    const auto prefixed = [&] {
      const std::set<std::string> names = files.names();
      return std::count_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with("x_"); });
    };

    gate.HoldRename(4 + 3);  // the undo's third rename
    held.dialogs.yesNo = {true};
    held.form.UserPressesKey(Button3, Key::kUndo);
    gate.WaitUntilHeld();
    EXPECT_TRUE(held.form.Running());
    EXPECT_FALSE(held.form.Enabled(Button3));
    held.runner.RunUntil([&] { return held.shown.Title() != ProgressTitle(0); });
    EXPECT_EQ(held.shown.Title(), ProgressTitle(2));

    held.dialogs.yesNo = {stop};
    held.dialogs.whileAsking = [&] {
      gate.Open();
      held.runner.RunUntil([&] { return held.form.RunPaused(); });
      // The third change taken back, with its count; the fourth not begun.
      EXPECT_EQ(prefixed(), 1);
      EXPECT_EQ(held.shown.Title(), ProgressTitle(3));
      // Only a sanity check: the undo waits on the answer, not on time.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(prefixed(), 1);
      EXPECT_EQ(held.shown.Title(), ProgressTitle(3));
    };
    held.form.UserPressesKey(std::nullopt, Key::kEscape);
    EXPECT_EQ(held.dialogs.questions.back(),
              "A run is in progress. Stop it after the current entry?");
    held.runner.RunUntil([&] { return !held.form.Running(); });
    held.runner.Join();
    EXPECT_EQ(prefixed(), stop ? 1 : 0);
    EXPECT_EQ(LinesOf(held.form.LogText()).size(), stop ? 3u : 4u);
    EXPECT_EQ(held.form.Title(), "Quindova");
    EXPECT_TRUE(held.form.Enabled(Button3));
  }
}

// After a run or an undo that left something undone, the log window's title counts it and
// its first failed line is selected; a subfolder the run renamed, and so did not walk, is
// counted too.
TEST_F(FormUndoTest, TheLogWindowSaysWhatFailedAndSelectsTheFirstFailedLine) {
  tree.createFile("aab.txt");  // would become "b.txt", which is taken
  tree.createFile("acc.txt");
  tree.createFile("b.txt");
  tree.createDir("adirxyz");
  tree.createFile("adirxyz/af.txt");
  form.UserSetsText(Edit1, tree.path() + "a*");
  window.Click({CheckBox12, CheckBox17});
  form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  window.Click(Button3);
  ASSERT_EQ(tree.names(), std::set<std::string>({"aab.txt", "c.txt", "b.txt", "irxyz"}));

  EXPECT_EQ(form.LogTitle(),
            "Quindova \xE2\x80\x93 1 of 3 entries failed; 1 renamed subfolder not walked");
  const std::vector<std::string> lines = LinesOf(form.LogText());
  ASSERT_EQ(lines.size(), 3u);
  const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("aab.txt") != std::string::npos;
  });
  ASSERT_NE(failed, lines.end());
  EXPECT_EQ(form.SelectedLogLine(), static_cast<std::size_t>(failed - lines.begin()));
  EXPECT_EQ(window.shown.selectedLine, form.SelectedLogLine());

  // A file now bears one of the old names: the undo leaves that rename alone.
  tree.createFile("acc.txt");
  window.dialogs.yesNo = {true};
  form.UndoLastRun();
  EXPECT_EQ(form.LogTitle(), "Quindova \xE2\x80\x93 1 of 2 entries failed");
  const std::vector<std::string> undone = LinesOf(form.LogText());
  ASSERT_EQ(undone.size(), 2u);
  ASSERT_TRUE(form.SelectedLogLine());
  EXPECT_NE(undone[*form.SelectedLogLine()].find("c.txt"), std::string::npos);
  EXPECT_TRUE(tree.exists("adirxyz"));

  // The next run starts the title afresh.
  form.UserSetsText(Edit1, tree.path() + "*.none");
  window.Click(Button3);
  EXPECT_EQ(form.LogTitle(), "Quindova");
  EXPECT_FALSE(form.SelectedLogLine());
}

}  // namespace
}  // namespace quindova::form::testing
