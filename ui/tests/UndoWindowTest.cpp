// The windows' undo of the last run, and a run refused for want of a journal, on real
// temporary folders with the user's answers given through the dialog seam.

#include <QMenu>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "ui/tests/FolderFixture.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

class UndoWindowTest : public WindowTest {
 protected:
  UndoWindowTest() {
    if (const char* earlier = std::getenv("XDG_STATE_HOME")) earlierState_ = earlier;
    ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  }
  ~UndoWindowTest() override {
    if (earlierState_) {
      ::setenv("XDG_STATE_HOME", earlierState_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }

  // Renames every ".txt" file of the tree with the prefix x_, through the widgets.
  void RunPrefixJob() {
    TypePattern(tree.Path() + "/*.txt");
    Click(Box(12));
    Click(Box(13));
    QTest::keyClicks(Edit(2), "x_");
    Click(Button(3));
  }

  // Presses Ctrl+Z in the main window, with the focus off the text fields.
  void PressCtrlZ() {
    form1.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form1));
    Button(3)->setFocus();
    QTest::keyClick(Button(3), Qt::Key_Z, Qt::ControlModifier);
  }

  QStringList LogLines() const { return Log().toPlainText().split('\n', Qt::SkipEmptyParts); }

  TemporaryFolder tree;
  TemporaryFolder state;  // this test's own journal folder

 private:
  std::optional<std::string> earlierState_;
};

TEST_F(UndoWindowTest, CtrlZAsksThenTakesBackTheLastRun) {
  tree.createFile("a.txt");
  tree.createFile("b.txt");
  RunPrefixJob();
  ASSERT_EQ(tree.Names(), QStringList({"x_a.txt", "x_b.txt"}));

  dialogs.yesNoAnswers = {false};
  PressCtrlZ();
  ASSERT_EQ(dialogs.questions.size(), 1);
  EXPECT_TRUE(dialogs.questions[0].contains("takes back 2 renames and 0 flag changes"))
      << dialogs.questions[0].toStdString();
  EXPECT_EQ(tree.Names(), QStringList({"x_a.txt", "x_b.txt"}));

  dialogs.yesNoAnswers = {true};
  PressCtrlZ();
  EXPECT_EQ(tree.Names(), QStringList({"a.txt", "b.txt"}));
  EXPECT_EQ(LogLines(), QStringList({tree.PathOf("x_b.txt") + "  restored to b.txt",
                                     tree.PathOf("x_a.txt") + "  restored to a.txt"}));
  EXPECT_TRUE(form2.isVisible());
  EXPECT_TRUE(Button(3)->isEnabled());

  // The run is taken back: nothing is left to undo.
  PressCtrlZ();
  EXPECT_EQ(dialogs.failures, QStringList({"There is no run to undo."}));
  EXPECT_TRUE(dialogs.failures.size() == 1 && dialogs.yesNoAnswers.empty());
}

TEST_F(UndoWindowTest, TheLogsContextMenuOffersTheUndo) {
  tree.createFile("a.txt");
  RunPrefixJob();
  ASSERT_EQ(tree.Names(), QStringList({"x_a.txt"}));

  dialogs.yesNoAnswers = {true};
  bool chosen = false;
  QTimer::singleShot(0, [&chosen] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    const QList<QAction*> items = menu->actions();
    const auto found = std::find_if(items.begin(), items.end(), [](QAction* item) {
      return item->objectName() == QStringLiteral("UndoThisRun");
    });
    if (found == items.end() || (*found)->text() != "Undo this run") return;
    QAction* undo = *found;
    menu->setActiveAction(undo);
    QTest::keyClick(menu, Qt::Key_Return);
    chosen = true;
  });
  QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5),
                            Log().mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Log().viewport(), &request);
  EXPECT_TRUE(chosen);
  EXPECT_EQ(tree.Names(), QStringList({"a.txt"}));
  EXPECT_EQ(LogLines(), QStringList({tree.PathOf("x_a.txt") + "  restored to a.txt"}));
}

TEST_F(UndoWindowTest, ARunWhoseJournalCannotBeWrittenDoesNotStart) {
  tree.createFile("a.txt");
  const std::string notAFolder = tree.createFile("state-file");
  ::setenv("XDG_STATE_HOME", notAFolder.c_str(), 1);
  RunPrefixJob();
  EXPECT_EQ(tree.Names(), QStringList({"a.txt", "state-file"}));
  ASSERT_EQ(dialogs.failures.size(), 1);
  EXPECT_TRUE(
      dialogs.failures[0].startsWith("The run did not start: its journal cannot be "
                                     "written ("))
      << dialogs.failures[0].toStdString();
  EXPECT_FALSE(form2.isVisible());
  EXPECT_TRUE(Button(3)->isEnabled());
}

// A run with a failure: the log window's title counts it and its line is the one selected,
// scrolled into view among many.
TEST_F(UndoWindowTest, TheLogWindowCountsTheFailuresAndSelectsTheFirst) {
  for (int i = 0; i < 300; ++i) {
    tree.createFile(QStringLiteral("n%1.txt").arg(i, 3, 10, QChar('0')).toStdString());
  }
  tree.createFile("x_n299.txt");  // taken, and out of the mask: n299.txt cannot have the prefix
  TypePattern(tree.Path() + "/n*.txt");
  Click(Box(12));
  Click(Box(13));
  QTest::keyClicks(Edit(2), "x_");
  Click(Button(3));

  EXPECT_EQ(form2.windowTitle(), QString::fromUtf8("Quindova \u2013 1 of 300 entries failed"));
  const QString selected = Log().SelectedText();
  EXPECT_TRUE(selected.startsWith(tree.PathOf("n299.txt") + " ")) << selected.toStdString();
  EXPECT_TRUE(selected.contains("rename failed")) << selected.toStdString();
  EXPECT_FALSE(Log().CharacterRect(Log().AnchorOffset()).isEmpty());  // on screen
}

}  // namespace
}  // namespace quindova::ui::testing
