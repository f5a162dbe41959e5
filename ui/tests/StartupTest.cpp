// The windows as they stand at start-up: the form descriptions' texts, fonts, tab order and
// initial states, the window frames, and which window's closing ends the program.

#include <QAbstractButton>
#include <QImage>
#include <QTimer>

#include "ui/tests/FolderFixture.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

// Start-up properties of the two windows are compared with fixed expectations: captions, hints,
// fonts, sizes, enabled states and tab order, then what closing each window does. CaptionOf gives
// the table test and the clipping test one way to read the text of different widget types, and
// returns an empty string for types without a caption, such as the spinners. Tests that need a
// changed window type a pattern or tick boxes first, and the start folder test compares new
// windows with the fixture's own.
QString CaptionOf(const QWidget* control) {
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* field = qobject_cast<const QLineEdit*>(control)) return field->text();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) {
    // With no item chosen currentText() is empty, so the placeholder is read instead. That is how
    // ComboBox1 yields "no case changes in file name" in the table while its index is -1.
    return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
  }
  return QString();
}

using StartupTest = WindowTest;

TEST_F(StartupTest, EveryControlHasItsCaptionAndHint) {
  const QString cutHint = "Number of chars to cut from file name (not include suffix nor postfix)";
  struct Row {
    const char* name;
    QString caption;
    QString hint;
  };
  const std::vector<Row> rows = {
      {"StaticText1", "Files", ""},
      {"Edit1", "", "File or group of files to process"},
      {"Button1", "Browse", "Choose file"},
      {"Button2", "*.*", "Select all files in current folder"},
      {"Button3", "Apply", "Start processing"},
      {"CheckBox10", "Modify attributes", "Modify file attributes"},
      {"StaticText4", "Accepted", ""},
      {"CheckBox1", "Hidden", "Accept hidden file"},
      {"CheckBox2", "System", "Accept system file"},
      {"CheckBox3", "Read only", "Accept read only file"},
      {"CheckBox4", "Archive", "Accept archive file"},
      {"CheckBox9", "Any", "Accept any file"},
      {"StaticText3", "Desired", ""},
      {"CheckBox5", "Hidden", "Set file attribute to hidden"},
      {"CheckBox6", "System", "Set file attribute to system"},
      {"CheckBox7", "Read only", "Set file attribute to read only"},
      {"CheckBox8", "Archive", "Set file attribute to archive"},
      {"CheckBox12", "Modify name", "Modify file name"},
      {"CheckBox13", "Add prefix", "Include prefix to file name"},
      {"Edit2", "", "Prefix to include"},
      {"CheckBox14", "Add suffix", "Include suffix to file name"},
      {"Edit3", "", "Suffix to include"},
      {"CheckBox15", "Add postfix", "Include postfix to file name"},
      {"Edit4", "", "Postfix to include"},
      {"CheckBox16", "Remove postfix", "Exclude postfix from file name"},
      {"ComboBox1", "no case changes in file name", "Select file name modification"},
      {"CheckBox17", "Cut first", "Cut file name"},
      {"Edit5", "0", cutHint},
      {"UpDown1", "", ""},
      {"StaticText2", "chars", ""},
      {"CheckBox19", "Cut last", "Cut file name"},
      {"Edit7", "0", cutHint},
      {"StaticText5", "v1.93", ""},
      {"UpDown2", "", ""},
      {"StaticText10", "chars", ""},
      {"Button4", "Load profile", "Load saved setting"},
      {"Button5", "Save profile", "Save current setting"},
      {"StaticText6", "", ""},
      {"CheckBox11", "modify date and time", ""},
      {"Memo1", "", ""},
      {"StaticText7", "Quindova", ""},
      {"StaticText8", "by Dorvenk software", ""},
      {"StaticText9", "version", ""},
      {"Edit6", "", ""},
      {"CheckBox18", "remove from name", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QWidget* control = Find(row.name);
    // A missing control ends the test here, before the pointer is used below.
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(CaptionOf(control), row.caption);
    EXPECT_EQ(control->toolTip(), row.hint);
  }
  EXPECT_EQ(form1.windowTitle(), "Quindova");
  EXPECT_EQ(form2.windowTitle(), "Quindova");
}

TEST_F(StartupTest, CaptionsCarryTheirFontStyles) {
  const QFont star = Button(2)->font();
  EXPECT_TRUE(star.italic());
  EXPECT_EQ(star.pointSize(), 12);
  EXPECT_TRUE(Button(3)->font().bold());
  EXPECT_TRUE(Find("StaticText7")->font().bold());
  EXPECT_TRUE(Find("StaticText3")->font().underline());
  EXPECT_TRUE(Find("StaticText4")->font().underline());
  EXPECT_FALSE(Button(1)->font().bold() || Button(1)->font().italic());
}

TEST_F(StartupTest, NoCaptionIsClipped) {
  for (QWidget* control : form1.findChildren<QWidget*>()) {
    // Hidden controls are left out, and so are widgets without text, which have nothing to clip.
    if (!control->isVisible() || CaptionOf(control).isEmpty()) continue;
    SCOPED_TRACE(control->objectName().toStdString());
    if (qobject_cast<QPushButton*>(control) || qobject_cast<QLineEdit*>(control)) {
      // Buttons and line edits are measured by their text in their own font, and the strict
      // comparison below leaves at least one pixel spare.
      const int needed = control->fontMetrics().horizontalAdvance(CaptionOf(control));
      EXPECT_LT(needed, control->contentsRect().width());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      // The longest item may not be the one shown, so all of them are measured and not just the
      // current text.
      for (int i = 0; i < combo->count(); ++i) {
        EXPECT_LT(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), combo->width());
      }
    } else {
      // Other captioned controls, such as check boxes and labels, must be at least their size
      // hint, which also allows for the tick mark.
      EXPECT_GE(control->width(), control->sizeHint().width());
      EXPECT_GE(control->height(), control->sizeHint().height());
    }
  }
}

TEST_F(StartupTest, TheButtonsBesideThePatternShareTopEdgeAndHeight) {
  for (int button : {2, 3}) {
    SCOPED_TRACE(button);
    EXPECT_EQ(Button(button)->geometry().top(), Button(1)->geometry().top());
    EXPECT_EQ(Button(button)->height(), Button(1)->height());
  }
}

// With no item chosen the case selector shows the first item's text, drawn as that item is
// drawn once chosen: in the normal text colour, not in a placeholder's grey.
TEST_F(StartupTest, TheEnabledCaseSelectorShowsItsTextAsAnItemWithNoneChosen) {
  // Box 12 enables the selector. While disabled it would be drawn in the disabled colours, and the
  // comparison would say nothing about the normal ones.
  Click(Box(12));
  QComboBox& selector = *CaseSelector();
  ASSERT_TRUE(selector.isEnabled());
  ASSERT_EQ(selector.currentIndex(), -1);
  const QImage noneChosen = selector.grab().toImage();
  selector.setCurrentIndex(0);
  const QImage firstChosen = selector.grab().toImage();
  // QImage compares pixel by pixel, so a different text colour is enough to fail.
  EXPECT_TRUE(noneChosen == firstChosen);
  // Index -1 and index 0 look the same on screen, yet the run options must still report -1 once
  // the choice is cleared.
  selector.setCurrentIndex(-1);
  EXPECT_EQ(form1.ReadRunOptions().caseMode, -1);
}

TEST_F(StartupTest, ControlsStartInTheirInitialStates) {
  // Button3 is absent because no pattern has been typed yet. CheckBox18 and Edit6 are listed
  // although they are hidden, since being enabled and being shown are separate states.
  EXPECT_EQ(EnabledAmong(RuledControls()),
            QStringList({"CheckBox10", "CheckBox12", "CheckBox18", "Edit1", "Edit6", "Button1",
                         "Button2", "Button4", "Button5"}));
  for (int box : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}) {
    EXPECT_FALSE(Box(box)->isChecked()) << box;
  }
  for (const char* hidden : {"CheckBox11", "CheckBox18", "Edit6", "Memo1"}) {
    // isHidden() reads the control's own state, whereas isVisible() would also be false just
    // because a parent was not shown.
    EXPECT_TRUE(Find(hidden)->isHidden()) << hidden;
  }
  for (int count : {5, 7}) {
    EXPECT_EQ(Edit(count)->text(), "0");
    EXPECT_TRUE(Edit(count)->isReadOnly());
  }
  for (int spinner : {1, 2}) {
    EXPECT_EQ(Spinner(spinner)->value(), 0);
    EXPECT_EQ(Spinner(spinner)->minimum(), 0);
    EXPECT_EQ(Spinner(spinner)->maximum(), 256);
  }
  EXPECT_EQ(CaseSelector()->currentIndex(), -1);
  EXPECT_FALSE(CaseSelector()->isEditable());
  EXPECT_EQ(CaseSelector()->count(), 4);
  EXPECT_EQ(CaseSelector()->itemText(3), "only first letter upper case file name");
  // No case mode chosen is reported as -1, apart from 0 for the first item.
  EXPECT_EQ(form1.ReadRunOptions().caseMode, -1);

  EXPECT_TRUE(form1.isVisible());
  EXPECT_FALSE(form2.isVisible());
  EXPECT_TRUE(Log().toPlainText().isEmpty());
  EXPECT_TRUE(Log().isReadOnly());
  EXPECT_EQ(Log().horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(Log().verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(StartupTest, TabKeyVisitsTheControlsInDesignOrder) {
  TypePattern("a");                                             // enables Apply
  // Box 12 comes before 17 and 19, and all four are needed because the walk below skips disabled
  // controls.
  for (int box : {10, 12, 17, 19}) Box(box)->setChecked(true);  // and the option controls
  const QStringList expected = {
      "Edit1",     "Button1",    "Button2",    "Button3",    "CheckBox10", "CheckBox1",
      "CheckBox2", "CheckBox3",  "CheckBox4",  "CheckBox9",  "CheckBox5",  "CheckBox6",
      "CheckBox7", "CheckBox8",  "CheckBox12", "CheckBox13", "Edit2",      "CheckBox14",
      "Edit3",     "CheckBox15", "Edit4",      "CheckBox16", "ComboBox1",  "CheckBox17",
      "Edit5",     "CheckBox19", "Edit7",      "Button4",    "Button5"};
  QStringList visited;
  QWidget* control = Edit(1);
  // The focus chain is a ring, so the walk ends when it comes back to Edit1. The size limit stops
  // it after 30 names, one more than the 29 expected, which is already enough for the comparison
  // to fail.
  do {
    // The focus chain also holds widgets that Tab passes over. The spinners, for one, have the
    // policy NoFocus and so never enter the list.
    if (control->isVisible() && control->isEnabled() && (control->focusPolicy() & Qt::TabFocus))
      visited << control->objectName();
    control = control->nextInFocusChain();
  } while (control != Edit(1) && visited.size() <= expected.size());
  EXPECT_EQ(visited, expected);
}

TEST_F(StartupTest, WindowsHaveAFixedSizeAndNoMaximiseButton) {
  for (QWidget* window : {static_cast<QWidget*>(&form1), static_cast<QWidget*>(&form2)}) {
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  }
}

// A folder the program starts on (a file manager's "Rename with Quindova") shows in the
// pattern field with every file of it, as if typed there: Apply is ready at once.
TEST_F(StartupTest, AFolderToStartOnBecomesThePatternAsIfTyped) {
  TemporaryFolder folder;
  // Spaces and brackets in the name check that they reach the pattern field unchanged.
  const QString odd = QString::fromStdString(folder.createDir("odd [1] name"));
  // The fixture's own window gets the pattern by typing and serves as the model for the enabled
  // states compared below.
  TypePattern(odd + "/*.*");
  // With and without the trailing slash the result must be the same, with a single slash before
  // "*.*".
  for (const QString& argument : {odd, odd + "/"}) {
    SCOPED_TRACE(argument.toStdString());
    FreshWindow given;
    given.window.StartWith(argument);
    EXPECT_EQ(FindIn<QLineEdit>(given.window, "Edit1")->text(), odd + "/*.*");
    EXPECT_TRUE(FindIn<QPushButton>(given.window, "Button3")->isEnabled());
    EXPECT_EQ(EnabledIn(given.window, RuledControls()), EnabledAmong(RuledControls()));
    EXPECT_TRUE(given.dialogs.failures.isEmpty());
  }
}

TEST_F(StartupTest, ClosingTheLogWindowOnlyHidesIt) {
  form2.show();
  // close() returns true when the window accepts the closing.
  EXPECT_TRUE(form2.close());
  EXPECT_FALSE(form2.isVisible());
  EXPECT_TRUE(form1.isVisible());
}

TEST_F(StartupTest, ClosingTheMainWindowEndsTheProgramWhileTheLogWindowIsOpen) {
  // By default Qt quits once the last window is closed. With the log window open that does not
  // apply, so closing the main window has to end the program itself.
  form2.show();
  bool ended = false;
  // A zero timer fires only once the event loop runs, so the close happens inside exec() below and
  // not before it.
  QTimer::singleShot(0, &form1, [&] { form1.close(); });
  // A guard, not a wait: the loop ends at once when the close ends the program.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(10000);
  // An ordinary quit returns 0, while the guard exits with 1 after ten seconds, so a close that
  // does not end the program fails the test and does not hang it.
  ended = QApplication::exec() == 0;
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace quindova::ui::testing
