// Runs as they go on: the window thread keeps handling events, the title shows progress,
// Escape or closing pauses the run between two entries and offers to stop it there, and the
// log window shows the run's text exactly, however long.

#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "testsupport/HeldFileServices.h"
#include "ui/tests/FolderFixture.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

using GatedFileServices = testsupport::HeldFileServices;

// Has the window thread do `act` when the run reaches the hold; the run waits there until the
// hold is opened.
void AtGate(GatedFileServices& files, std::function<void()> act) {
  files.onHold = [act = std::move(act)] {
    QMetaObject::invokeMethod(qApp, act, Qt::QueuedConnection);
  };
}

const QString kStopQuestion = "A run is in progress. Stop it after the current entry?";

class LongRunTest : public ::testing::Test, private ApplicationFirst {
 protected:
  LongRunTest() {
    form1.show();
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
      tree.createFile(name + std::string(".txt"));
  }

  // Sets up a run that gives every .txt file of the tree the prefix "x_".
  void SetUpPrefixRun() {
    FindIn<QLineEdit>(form1, "Edit1")->setText(tree.Path() + "/*.txt");
    BoxIn(form1, 12)->setChecked(true);
    BoxIn(form1, 13)->setChecked(true);
    FindIn<QLineEdit>(form1, "Edit2")->setText("x_");
  }

  QStringList LogLines() const {
    return form2.Memo1().toPlainText().split('\n', Qt::SkipEmptyParts);
  }
  QString Line(const QString& name) const { return tree.PathOf(name) + "  renamed to x_" + name; }

  TemporaryFolder tree;
  ScriptedDialogs dialogs;
  GatedFileServices files;
  TForm2 form2;
  TForm1 form1{form2, dialogs, files};
};

TEST_F(LongRunTest, TheWindowThreadKeepsHandlingEventsAndTheTitleShowsTheCount) {
  tree.createDir("sub.txt");
  tree.createFile("sub.txt/g.txt");
  FindIn<QLineEdit>(form1, "Edit1")->setText(tree.Path() + "/*.txt");
  // The gate is at the subfolder's listing (the first is the match test's): the first
  // folder's count has been reported by then.
  files.HoldListing(2);
  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QString titleDuringRun;
  Qt::CursorShape cursorDuringRun = Qt::ArrowCursor;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++ticks == 3) files.Open();
  });
  AtGate(files, [&] {
    titleDuringRun = form1.windowTitle();
    cursorDuringRun = form1.cursor().shape();
    EXPECT_FALSE(form2.isVisible());
    EXPECT_FALSE(FindIn<QPushButton>(form1, "Button3")->isEnabled());
    // The run can only go on once this thread's timer has fired three times.
    timer.start();
  });
  form1.apply();

  EXPECT_GE(ticks, 3);
  EXPECT_EQ(titleDuringRun, "Quindova \u2013 7 entries");  // six files and the subfolder
  EXPECT_EQ(cursorDuringRun, Qt::BusyCursor);
  EXPECT_EQ(form1.windowTitle(), "Quindova");
  EXPECT_EQ(form1.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(LogLines().size(), 8);
  EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(LongRunTest, TheTitleGroupsTheCountByThousands) {
  const std::pair<std::uint64_t, const char*> rows[] = {
      {0, "0"},          {999, "999"},        {1000, "1,000"},
      {12345, "12,345"}, {999999, "999,999"}, {1234567, "1,234,567"},
  };
  for (const auto& [count, shown] : rows) {
    EXPECT_EQ(FromBytes(form::ProgressTitle(count)),
              QStringLiteral("Quindova \u2013 %1 entries").arg(shown));
  }
}

// Sets the window up to give every .txt file of `folder` the prefix "x_", as a user would.
void SetUpPrefixJob(TForm1& window, const TemporaryFolder& folder) {
  FindIn<QLineEdit>(window, "Edit1")->setText(folder.Path() + "/*.txt");
  BoxIn(window, 12)->setChecked(true);
  BoxIn(window, 13)->setChecked(true);
  FindIn<QLineEdit>(window, "Edit2")->setText("x_");
}

struct StopCase {
  const char* what;
  bool byClosing;   // else by Escape
  bool answer;      // Yes or No
  int entriesDone;  // entries renamed, each with its line
};

TEST_F(LongRunTest, EscapeOrCloseStopsAfterTheEntryInHandOnlyWhenTheUserSaysYes) {
  const StopCase cases[] = {
      {"Escape, Yes", false, true, 3},
      {"Escape, No", false, false, 6},
      {"close, No", true, false, 6},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    const QStringList names = {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"};
    for (const QString& name : names) folder.createFile(name.toStdString());
    ScriptedDialogs answers;
    answers.yesNoAnswers = {c.answer};
    GatedFileServices gated;
    TForm2 log;
    TForm1 window(log, answers, gated);
    window.show();
    SetUpPrefixJob(window, folder);
    // While the third entry is in hand, as a user would: Escape on a field of the window
    // (which passes the key on to the window), or the window's close button.
    gated.HoldRename(3);
    AtGate(gated, [&] {
      if (c.byClosing) {
        window.close();
      } else {
        QTest::keyClick(FindIn<QLineEdit>(window, "Edit7"), Qt::Key_Escape);
      }
      gated.Open();
    });
    window.apply();

    EXPECT_EQ(answers.questions, QStringList{kStopQuestion});
    QStringList expectedNames, expectedLines;
    for (int i = 0; i < names.size(); ++i) {
      const bool done = i < c.entriesDone;
      expectedNames << (done ? "x_" : "") + names[i];
      if (done) expectedLines << folder.PathOf(names[i]) + "  renamed to x_" + names[i];
    }
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(folder.Names(), expectedNames);
    EXPECT_EQ(log.Memo1().toPlainText().split('\n', Qt::SkipEmptyParts), expectedLines);
    EXPECT_TRUE(log.isVisible());
    EXPECT_TRUE(window.isVisible());  // only a Yes closes it
    EXPECT_TRUE(FindIn<QPushButton>(window, "Button3")->isEnabled());
  }
}

// The toolkit's own question, as the user meets it: No is its default, it stands over the
// main window, and when the run it asks about ends first, it closes itself and the run is
// not stopped.
TEST_F(LongRunTest, TheStopQuestionDefaultsToNoAndClosesItselfWhenTheRunEndsFirst) {
  TemporaryFolder folder;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) folder.createFile(name);
  ToolkitDialogs asking;
  GatedFileServices gated;
  TForm2 log;
  TForm1 window(log, asking, gated);
  asking.SetParent(&window);
  window.show();
  SetUpPrefixJob(window, folder);
  gated.HoldRename(3);  // the last: the run has no further point to pause at
  QString defaultButton;
  QWidget* over = nullptr;
  AtGate(gated, [&] {
    // Once the question is open, the run goes on to its end.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box != nullptr) {
        defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        over = box->parentWidget();
      }
      gated.Open();
    });
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  window.apply();

  EXPECT_EQ(defaultButton.remove('&'), "No");
  EXPECT_EQ(over, &window);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no question is left open
  EXPECT_EQ(folder.Names(), QStringList({"x_a.txt", "x_b.txt", "x_c.txt"}));
  EXPECT_TRUE(log.isVisible());
}

enum class WhilePaused { kNo, kYes, kClose, kQuit };

struct PauseCase {
  const char* what;
  WhilePaused action;
  int entriesDone;  // of the six files, each renamed with its line
  int exitCode;     // of the program's event loop
};

// Escape pauses the run while the toolkit's question is open: no further file is renamed
// and the title stands still. No resumes it; Yes stops it where it waits, and so does
// closing the main window, which then closes, or the program being told to quit.
TEST_F(LongRunTest, EscapePausesTheRunWhileTheQuestionIsOpen) {
  const PauseCase cases[] = {
      {"No", WhilePaused::kNo, 6, 0},
      {"Yes", WhilePaused::kYes, 2, 0},
      {"closing", WhilePaused::kClose, 2, 0},
      {"quitting", WhilePaused::kQuit, 2, 3},
  };
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.what);
    TemporaryFolder folder;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"})
      folder.createFile(name);
    const auto renamed = [&] { return folder.Names().filter(QRegularExpression("^x_")).size(); };
    ToolkitDialogs asking;
    GatedFileServices gated;
    TForm2 log;
    TForm1 window(log, asking, gated);
    asking.SetParent(&window);
    window.show();
    SetUpPrefixJob(window, folder);
    gated.HoldRename(2);
    bool paused = false;
    qsizetype renamedWhilePaused = -1, renamedLater = -1;
    QString titleWhilePaused, titleLater;
    AtGate(gated, [&] {
      // Runs in the question's own loop, once it is open.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return gated.Open();
        gated.Open();
        paused = QTest::qWaitFor([&] { return window.Logic().RunPaused(); });
        renamedWhilePaused = renamed();
        titleWhilePaused = window.windowTitle();
        QTest::qWait(50);  // only a sanity check: the run waits on the answer, not on time
        renamedLater = renamed();
        titleLater = window.windowTitle();
        switch (c.action) {
          case WhilePaused::kNo:
            box->button(QMessageBox::No)->click();
            break;
          case WhilePaused::kYes:
            box->button(QMessageBox::Yes)->click();
            break;
          case WhilePaused::kClose:
            window.close();
            break;
          case WhilePaused::kQuit:
            QCoreApplication::exit(3);
            break;
        }
      });
      QTest::keyClick(&window, Qt::Key_Escape);
    });
    QTimer::singleShot(0, &window, [&] {
      window.apply();
      if (c.action != WhilePaused::kQuit) QCoreApplication::exit(0);
    });
    // A guard, not a wait: the loop ends as soon as the run is over.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    EXPECT_EQ(QApplication::exec(), c.exitCode);

    EXPECT_TRUE(paused);
    EXPECT_EQ(renamedWhilePaused, 2);
    EXPECT_EQ(renamedLater, 2);
    EXPECT_EQ(titleLater, titleWhilePaused);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no question is left open
    EXPECT_FALSE(window.Logic().Running());
    EXPECT_EQ(renamed(), c.entriesDone);
    EXPECT_EQ(log.Memo1().toPlainText().split('\n', Qt::SkipEmptyParts).size(), c.entriesDone);
    EXPECT_EQ(window.isVisible(), c.action != WhilePaused::kClose);
    EXPECT_EQ(window.windowTitle(), "Quindova");
  }
}

// Yes on closing: the run stops after the entry in hand, its log is shown, and then the
// program ends as closing the main window ends it.
TEST_F(LongRunTest, CloseAndYesStopsTheRunThenEndsTheProgram) {
  SetUpPrefixRun();
  dialogs.yesNoAnswers = {true};
  files.HoldRename(2);
  bool logShownBeforeEnd = false;
  AtGate(files, [&] {
    form1.close();
    EXPECT_TRUE(form1.isVisible());  // not while the run goes on
    files.Open();
  });
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed,
                   [&] { logShownBeforeEnd = form2.isVisible(); });
  QTimer::singleShot(0, &form1, [&] { form1.apply(); });
  // A guard, not a wait: the loop ends at once when the close ends the program.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10000);
  EXPECT_EQ(QApplication::exec(), 0);

  EXPECT_EQ(dialogs.questions, QStringList{kStopQuestion});
  EXPECT_FALSE(form1.isVisible());
  EXPECT_TRUE(logShownBeforeEnd);
  EXPECT_EQ(LogLines(), QStringList({Line("a.txt"), Line("b.txt")}));
  EXPECT_EQ(tree.Names(), QStringList({"c.txt", "d.txt", "e.txt", "f.txt", "x_a.txt", "x_b.txt"}));
}

// Told to quit while a run goes on (not by the user's close), the window's nested loop ends
// early: the run is stopped without a question and waited for, and ends as a run ends.
TEST_F(LongRunTest, QuittingDuringARunStopsItWithoutAQuestion) {
  SetUpPrefixRun();
  files.HoldRename(2);
  AtGate(files, [&] {
    QCoreApplication::exit(3);
    files.Open();
  });
  QTimer::singleShot(0, &form1, [&] { form1.apply(); });
  EXPECT_EQ(QApplication::exec(), 3);

  EXPECT_TRUE(dialogs.questions.isEmpty());
  EXPECT_FALSE(form1.Logic().Running());
  EXPECT_TRUE(form2.isVisible());
  EXPECT_EQ(form1.windowTitle(), "Quindova");
  // Every entry renamed has its line. (How many the run got through before the stop landed
  // depends on the worker's pace, which the gate, open by then, no longer holds.)
  const QStringList renamed = tree.Names().filter(QRegularExpression("^x_"));
  EXPECT_EQ(LogLines().size(), renamed.size());
  EXPECT_GE(renamed.size(), 2);
}

TEST_F(LongRunTest, SelectAllAndCopyGiveExactlyTheRunsLines) {
  tree.createFile("\xE9t\xE9.txt");  // Latin-1 names, not UTF-8
  tree.createFile("\xE0t\xE0.txt");
  tree.createFile("new\nline.txt");
  SetUpPrefixRun();
  form1.apply();

  form2.Memo1().setFocus();
  QTest::keyClick(&form2.Memo1(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&form2.Memo1(), Qt::Key_C, Qt::ControlModifier);
  const QString folder = tree.PathOf("");
  const QStringList expected = {
      Line("a.txt"),
      Line("b.txt"),
      Line("c.txt"),
      Line("d.txt"),
      Line("e.txt"),
      Line("f.txt"),
      folder + "new\\x0Aline.txt  renamed to x_new\\x0Aline.txt",
      folder + "\\xE0t\\xE0.txt  renamed to x_\\xE0t\\xE0.txt",
      folder + "\\xE9t\\xE9.txt  renamed to x_\\xE9t\\xE9.txt",
  };
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected.join('\n'));
}

TEST_F(LongRunTest, TheLogWindowKeepsItsPlaceAndStateAcrossRuns) {
  FindIn<QLineEdit>(form1, "Edit1")->setText(tree.Path() + "/*.txt");
  form1.apply();
  form2.move(form2.pos() + QPoint(37, 21));
  const QPoint moved = form2.pos();
  form1.apply();
  EXPECT_EQ(form2.pos(), moved);

  form2.showMinimized();
  form1.apply();
  EXPECT_TRUE(form2.isVisible());
  EXPECT_TRUE(form2.isMinimized());
  EXPECT_EQ(form2.pos(), moved);
}

// The log view lays out only what is on screen; scrolling and selecting by mouse work on the
// whole log all the same.
TEST_F(LongRunTest, TheLogViewScrollsToTheLastLineAndWrapsLongLines) {
  LogView& view = form2.Memo1();
  form2.show();
  QStringList lines;
  for (int i = 0; i < 100000; ++i) lines << QStringLiteral("line %1").arg(i);
  lines[0] = QString("word ").repeated(60).trimmed();
  view.setPlainText(lines.join('\n'));
  EXPECT_EQ(view.LineCount(), 100000u);
  EXPECT_EQ(view.toPlainText(), lines.join('\n'));
  EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);  // nothing is cut off at the side

  // The first line takes several rows: a drag over the top three rows selects part of it.
  QWidget* screen = view.viewport();
  const int row = view.fontMetrics().lineSpacing();
  QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseMove(screen, QPoint(screen->width() - 1, row * 2 + row / 2));
  QTest::mouseRelease(screen, Qt::LeftButton, {}, QPoint(screen->width() - 1, row * 2 + row / 2));
  EXPECT_TRUE(lines[0].startsWith(view.SelectedText()));
  EXPECT_GT(view.SelectedText().size(), 20);

  // Dragged to the end, the bar shows the last line at the bottom.
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
  const QPoint bottomRight(screen->width() - 1, screen->height() - 1);
  QTest::mousePress(screen, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseMove(screen, bottomRight);
  QTest::mouseRelease(screen, Qt::LeftButton, {}, bottomRight);
  EXPECT_TRUE(view.SelectedText().endsWith("\nline 99998\nline 99999"))
      << view.SelectedText().right(40).toStdString();
}

}  // namespace
}  // namespace quindova::ui::testing
