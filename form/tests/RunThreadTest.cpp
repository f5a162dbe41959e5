// Apply with its run on a worker thread, the test's own thread playing the window thread:
// the controls stay disabled while the run goes on, the title shows its progress, and
// closing or Escape pauses the run between two entries while it asks whether to stop it.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "form/ThreadRunner.h"
#include "form/tests/FormFixture.h"
#include "testsupport/HeldFileServices.h"
#include "testsupport/TempTree.h"
#include "testsupport/TreePlatform.h"

namespace quindova::form::testing {
namespace {

using GatedFiles = testsupport::HeldFileServices;

class FormRunThreadTest : public ::testing::Test {
 protected:
  FormRunThreadTest() {
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) tree.createFile(name);
    form.UserSetsText(Edit1, tree.path() + "*.txt");
    window.Click({CheckBox12, CheckBox13});
    form.UserSetsText(Edit2, "x_");
  }
  ~FormRunThreadTest() override {
    // Whatever a failed test left, the worker must be gone before the logic is.
    files.Open();
    window.runner.Join();
  }

  void RunUntilTheRunEnds() {
    window.runner.RunUntil([&] { return !form.Running(); });
  }

  testsupport::TempTree tree;
  GatedFiles files;
  BasicWindow<QueueRunner> window{FormSettings{"/", &files}};
  Form1Logic& form = window.form;
};

TEST_F(FormRunThreadTest, WhileTheRunGoesOnTheControlsStayDisabledAndTheTitleShowsProgress) {
  for (int i = 0; i < 1000; ++i) tree.createFile("n" + std::to_string(i) + ".txt");
  tree.createDir("sub.txt");
  tree.createFile("sub.txt/f.txt");
  const std::size_t firstFolder =
      platform::SystemFileServices().ListFolder(tree.path(), "*.txt").size();
  ASSERT_EQ(firstFolder, 1006u);  // the five files, the thousand and the subfolder
  window.Click(CheckBox13);       // names stay: the subfolder is entered
  files.HoldListing(2);           // the subfolder's listing, after the first folder is done
  window.Click(Button3);

  files.WaitUntilHeld();
  EXPECT_TRUE(form.Running());
  EXPECT_TRUE(window.shown.running);
  EXPECT_FALSE(form.LogWindowVisible());
  EXPECT_EQ(window.EnabledAmong(kRuledControls), std::vector<std::string>{});
  // What the user does now is refused; Apply cannot start a second run.
  form.UserSetsTick(CheckBox10, true);
  form.apply();
  EXPECT_FALSE(form.Ticked(CheckBox10));
  // The first folder's report reaches the title on the window thread, thousands grouped.
  window.runner.RunUntil([&] { return window.shown.Title() != "Quindova \xE2\x80\x93 0 entries"; });
  EXPECT_EQ(window.shown.Title(), "Quindova \xE2\x80\x93 1,006 entries");

  files.Open();
  RunUntilTheRunEnds();
  EXPECT_EQ(form.Title(), "Quindova");
  EXPECT_FALSE(window.shown.running);
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_EQ(
      form.LastRunResult().entriesListed,
      firstFolder + platform::SystemFileServices().ListFolder(tree / "sub.txt/", "*.txt").size());
  EXPECT_EQ(window.shown.closeRequests, 0);

  // The same run with the window waiting for it leaves the same log and the same controls.
  Window waiting;
  waiting.form.UserSetsText(Edit1, tree.path() + "*.txt");
  waiting.Click({CheckBox12, CheckBox13});
  waiting.form.UserSetsText(Edit2, "x_");
  waiting.Click({CheckBox13, Button3});
  EXPECT_EQ(form.LogText(), waiting.form.LogText());
  for (Control control : AllControls()) {
    EXPECT_EQ(form.State(control), waiting.form.State(control)) << NameOf(control);
  }
}

// Applies the prefix x_ to the .txt files of `files` in `window`, and returns once `gate`
// holds the run at the rename it was told to hold.
void StartHeldPrefixRun(BasicWindow<QueueRunner>& window, GatedFiles& gate,
                        const testsupport::TempTree& files) {
  window.form.UserSetsText(Edit1, files.path() + "*.txt");
  window.Click({CheckBox12, CheckBox13});
  window.form.UserSetsText(Edit2, "x_");
  window.Click(Button3);
  gate.WaitUntilHeld();
}

struct StopCase {
  const char* what;
  bool byClosing;     // else by Escape
  bool answer;        // Yes or No to the question
  int renamedOnDisk;  // of the five files
  bool closeFollows;  // the front end is told to close the main window
};

TEST_F(FormRunThreadTest, AStopEndsTheRunBetweenTwoEntriesAndTheLogMatchesTheDisk) {
  const std::vector<StopCase> cases = {
      {"closing, Yes: stops after the held entry, then closes", true, true, 2, true},
      {"closing, No: the run goes on", true, false, 5, false},
      {"Escape, Yes: stops, the window stays", false, true, 2, false},
      {"Escape, No: the run goes on", false, false, 5, false},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempTree files5;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) files5.createFile(name);
    GatedFiles gate;
    gate.HoldRename(2);
    BasicWindow<QueueRunner> fresh{FormSettings{"/", &gate}};
    StartHeldPrefixRun(fresh, gate, files5);

    fresh.dialogs.yesNo = {c.answer};
    if (c.byClosing) {
      EXPECT_FALSE(fresh.form.UserClosesMainWindow());  // not while the run goes on
    } else {
      fresh.form.UserPressesEscape();
    }
    EXPECT_EQ(fresh.dialogs.questions,
              std::vector<std::string>{"A run is in progress. Stop it after the current entry?"});
    gate.Open();
    fresh.runner.RunUntil([&] { return !fresh.form.Running(); });
    fresh.runner.Join();

    const std::set<std::string> names = files5.names();
    const auto renamed = std::count_if(names.begin(), names.end(),
                                       [](const std::string& n) { return n.starts_with("x_"); });
    EXPECT_EQ(renamed, c.renamedOnDisk);
    // Every entry that was renamed has its line, and no other entry has one.
    const std::vector<std::string> lines = LinesOf(fresh.form.LogText());
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.renamedOnDisk));
    for (const std::string& line : lines) {
      const std::string newName = line.substr(line.rfind(' ') + 1);
      EXPECT_TRUE(names.count(newName)) << line;
    }
    EXPECT_EQ(fresh.form.LastRunResult().stopped, c.answer);
    EXPECT_TRUE(fresh.form.LogWindowVisible());
    EXPECT_TRUE(fresh.form.Enabled(Button3));
    EXPECT_EQ(fresh.shown.closeRequests, c.closeFollows ? 1 : 0);
    // After the run, closing needs no question.
    EXPECT_TRUE(fresh.form.UserClosesMainWindow());
    EXPECT_EQ(fresh.dialogs.questions.size(), 1u);
  }
}

// How many names in `tree` bear the prefix x_.
int Prefixed(const testsupport::TempTree& tree) {
  const std::set<std::string> names = tree.names();
  return static_cast<int>(std::count_if(names.begin(), names.end(),
                                        [](const std::string& n) { return n.starts_with("x_"); }));
}

enum class WhilePaused {
  kNo,     // the user answers No
  kYes,    // the user answers Yes
  kClose,  // the user closes the main window
  kQuit,   // the program is told to end, which cuts the question short
};

struct PauseCase {
  const char* what;
  WhilePaused action;
  int renamedOnDisk;  // of the five files
  int closeRequests;
};

// Escape pauses the run at its next point between two entries for as long as the question is
// open: nothing more changes on disk and the title stands still. No resumes it; Yes, closing
// the window or the program's end stops it there, and the undo takes back what it made.
TEST_F(FormRunThreadTest, EscapePausesTheRunUntilTheQuestionIsAnswered) {
  const std::vector<PauseCase> cases = {
      {"No: the run goes on to its end", WhilePaused::kNo, 5, 0},
      {"Yes: the run stops where it waits", WhilePaused::kYes, 2, 0},
      {"closing answers Yes, then the window closes", WhilePaused::kClose, 2, 1},
      {"the program's end answers Yes", WhilePaused::kQuit, 2, 0},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempTree state;  // this case's own journals, for its undo
    const testsupport::StateHomeOverride home(state.path());
    testsupport::TempTree files5;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) files5.createFile(name);
    const std::set<std::string> before = files5.names();
    GatedFiles gate;
    gate.HoldRename(2);
    BasicWindow<QueueRunner> fresh{FormSettings{"/", &gate}};
    StartHeldPrefixRun(fresh, gate, files5);

    fresh.dialogs.whileAsking = [&] {
      gate.Open();
      fresh.runner.RunUntil([&] { return fresh.form.RunPaused(); });
      // The entry in hand was finished; the next has not begun.
      EXPECT_EQ(Prefixed(files5), 2);
      const std::string title = fresh.shown.Title();
      // Only a sanity check: the run thread waits on the answer, not on time.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(Prefixed(files5), 2);
      EXPECT_TRUE(fresh.form.Running());
      EXPECT_EQ(fresh.shown.Title(), title);
      if (c.action == WhilePaused::kClose) {
        EXPECT_FALSE(fresh.form.UserClosesMainWindow());  // not before the run has ended
        fresh.runner.RunUntil([&] { return !fresh.form.Running(); });
      }
      if (c.action == WhilePaused::kQuit) fresh.dialogs.cutShort = true;
    };
    if (c.action == WhilePaused::kNo || c.action == WhilePaused::kYes) {
      fresh.dialogs.yesNo = {c.action == WhilePaused::kYes};
    }
    fresh.form.UserPressesEscape();
    // A front end told to end stops the run itself once the question's loop has ended.
    if (c.action == WhilePaused::kQuit) fresh.form.StopRun();
    fresh.runner.RunUntil([&] { return !fresh.form.Running(); });
    fresh.runner.Join();

    EXPECT_EQ(fresh.dialogs.questions.size(), 1u);
    EXPECT_FALSE(fresh.form.RunPaused());
    EXPECT_EQ(Prefixed(files5), c.renamedOnDisk);
    EXPECT_EQ(LinesOf(fresh.form.LogText()).size(), static_cast<std::size_t>(c.renamedOnDisk));
    EXPECT_EQ(fresh.form.LastRunResult().stopped, c.action != WhilePaused::kNo);
    EXPECT_EQ(fresh.shown.closeRequests, c.closeRequests);

    // What the run made, and only that, is in its journal: the undo gives the names back.
    fresh.dialogs.whileAsking = nullptr;
    fresh.dialogs.yesNo = {true};
    fresh.form.UndoLastRun();
    fresh.runner.RunUntil([&] { return !fresh.form.Running(); });
    EXPECT_EQ(files5.names(), before);
    EXPECT_EQ(LinesOf(fresh.form.LogText()).size(), static_cast<std::size_t>(c.renamedOnDisk));
  }
}

// Told to end by the system rather than by the user, the program stops the run without a
// question, as a stop the user agreed to.
TEST_F(FormRunThreadTest, StopRunEndsTheRunAfterTheEntryInHandWithoutAQuestion) {
  files.HoldRename(2);
  window.Click(Button3);
  files.WaitUntilHeld();
  form.StopRun();
  files.Open();
  RunUntilTheRunEnds();
  EXPECT_TRUE(window.dialogs.questions.empty());
  EXPECT_TRUE(form.LastRunResult().stopped);
  EXPECT_EQ(LinesOf(form.LogText()).size(), 2u);
  EXPECT_EQ(tree.names().size(), 5u);
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_EQ(window.shown.closeRequests, 0);
}

// The question belongs to its run: when the run ends while it is open, the logic closes it,
// and what the user asked for goes ahead: the window closes, or, after Escape, stays.
TEST_F(FormRunThreadTest, AStopQuestionOpenWhenTheRunEndsClosesItself) {
  for (const bool byClosing : {true, false}) {
    SCOPED_TRACE(byClosing ? "closing" : "Escape");
    testsupport::TempTree files5;
    for (const char* name : {"a.txt", "b.txt"}) files5.createFile(name);
    GatedFiles gate;
    gate.HoldRename(2);  // the last: the run has no further point to pause at
    BasicWindow<QueueRunner> fresh{FormSettings{"/", &gate}};
    StartHeldPrefixRun(fresh, gate, files5);
    fresh.dialogs.whileAsking = [&] {
      gate.Open();
      fresh.runner.RunUntil([&] { return !fresh.form.Running(); });
    };
    if (byClosing) {
      EXPECT_TRUE(fresh.form.UserClosesMainWindow());
    } else {
      EXPECT_TRUE(fresh.form.UserPressesKey(std::nullopt, Key::kEscape));
    }
    EXPECT_EQ(fresh.dialogs.questions.size(), 1u);
    EXPECT_EQ(fresh.dialogs.questionsClosed, 1);
    EXPECT_EQ(fresh.shown.closeRequests, 0);  // a close goes ahead through its caller
    EXPECT_FALSE(fresh.form.LastRunResult().stopped);
    EXPECT_EQ(files5.names(), (std::set<std::string>{"x_a.txt", "x_b.txt"}));
    fresh.runner.Join();
  }
}

// The preview is computed aside: while its walk is held, the window thread goes on taking the
// user's changes, and only the computation for the latest of them is ever shown.
TEST_F(FormRunThreadTest, APreviewHeldMidWayLeavesTheWindowAnsweringAndOnlyTheLatestIsShown) {
  for (int i = 0; i < 200; ++i) tree.createFile("n" + std::to_string(i) + ".txt");
  files.HoldListing(1);
  EXPECT_TRUE(form.UserPressesKey(std::nullopt, Key::kF5));
  files.WaitUntilHeld();
  // Held: the window is the user's.
  EXPECT_TRUE(form.PreviewShown());
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_EQ(window.shown.logTitle, PreviewTitle());
  EXPECT_TRUE(form.Enabled(Button3));
  form.UserSetsText(Edit2, "y_");  // makes the held computation out of date
  EXPECT_EQ(form.Text(Edit2), "y_");
  EXPECT_TRUE(form.PreviewPending());

  files.Open();
  window.runner.RunUntil([&] { return !form.PreviewPending(); });
  const std::vector<std::string> lines = LinesOf(form.LogText());
  EXPECT_EQ(lines.size(), 205u);
  for (const std::string& line : lines) EXPECT_NE(line.find("renamed to y_"), std::string::npos);
  EXPECT_EQ(form.LogTitle(), PreviewTitle(205, 0));
  EXPECT_EQ(tree.names().size(), 205u);
  EXPECT_EQ(*tree.names().begin(), "a.txt");  // nothing renamed on disk
  window.runner.Join();
}

}  // namespace
}  // namespace quindova::form::testing
