// Apply through the window on real temporary folders: the run's effect on files and flags,
// the log window's lines, and the controls as the restore table leaves them.

#include <algorithm>

#include "platform/FileServices.h"
#include "platform/tests/Listing.h"
#include "ui/tests/FolderFixture.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

// The tests fill a temporary folder, set the window's controls by clicks, keys or setters, and run
// Apply by its button or by calling apply(). Both return only when the run is over, so the checks
// can follow at once. Flags are written through the platform's file services and read back from a
// listing, cut down to the four bits of this mask so that other bits cannot upset a comparison.
// The last test starts no run: it only reads the options the controls would give.
constexpr std::uint32_t kFlagBits =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;

class ApplyTest : public WindowTest {
 protected:
  // The read only, hidden, system and archive bits of the entry `relative` as the program
  // sees them.
  std::uint32_t FlagsOf(const QString& relative) const {
    const std::optional<std::uint32_t> word =
        testsupport::ListedWord(tree.PathOf(relative).toStdString());
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded and
    // the word counts as 0. Without the record, a check that a bit is clear would pass for an
    // entry that does not exist.
    if (!word) ADD_FAILURE() << "no entry " << relative.toStdString();
    return word.value_or(0) & kFlagBits;
  }

  void SetFlags(const QString& relative, std::uint32_t word) const {
    // SetAttributes takes folder and name apart, and the folder keeps its final '/': "sub/c.txt"
    // gives a folder ending in "/sub/" and the name "c.txt".
    const QString folder = tree.PathOf(relative).left(tree.PathOf(relative).lastIndexOf('/') + 1);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(
        platform::SystemFileServices()
            .SetAttributes(folder.toStdString(), relative.section('/', -1).toStdString(), word)
            .ok());
  }

  // Skipping empty parts makes an empty log an empty list rather than a list of one empty string.
  QStringList LogLines() const { return Log().toPlainText().split('\n', Qt::SkipEmptyParts); }

  // The log line of an entry whose flags note is empty.
  QString Line(const QString& relative, const QString& newName) const {
    // The two spaces are those on either side of the flags note; a hidden file has "(hidden file)"
    // between them.
    return tree.PathOf(relative) + "  renamed to " + newName;
  }

  TemporaryFolder tree;
};

TEST_F(ApplyTest, ApplyRenamesAndReflagsThroughTheWidgets) {
  tree.createFile("a.txt", "first");
  tree.createFile("b.txt");
  tree.createFile("notes.md");
  tree.createDir("sub");
  tree.createFile("sub/c.txt");
  // Neither flag is asked for below, so the run has to clear both as well as set read only.
  SetFlags("b.txt", platform::kHidden | platform::kArchive);

  TypePattern(tree.Path() + "/*.txt");
  // Box 12 is Modify name and box 13 adds the prefix, whose text is in Edit2.
  Click(Box(12));
  Click(Box(13));
  QTest::keyClicks(Edit(2), "x_");
  Click(Box(10));
  Click(Box(9));  // any entry
  Click(Box(7));  // gets read only, and nothing else
  Click(Button(3));

  EXPECT_EQ(tree.Names(), QStringList({"notes.md", "sub", "x_a.txt", "x_b.txt"}));
  EXPECT_EQ(tree.Names("sub"), QStringList({"c.txt"}));
  EXPECT_EQ(tree.contents("x_a.txt"), "first");
  EXPECT_EQ(FlagsOf("x_a.txt"), std::uint32_t{platform::kReadOnly});
  EXPECT_EQ(FlagsOf("x_b.txt"), std::uint32_t{platform::kReadOnly});
  EXPECT_EQ(FlagsOf("notes.md") & platform::kReadOnly, 0u);

  // The log gives the old path and the flags from before the run: b.txt is noted as hidden
  // although x_b.txt no longer is.
  EXPECT_EQ(LogLines(), QStringList({Line("a.txt", "x_a.txt"),
                                     tree.PathOf("b.txt") + " (hidden file) renamed to x_b.txt"}));
  EXPECT_TRUE(form2.isVisible());
  EXPECT_TRUE(Button(3)->isEnabled());
}

// The cut takes "Re" off "Report.txt" and upper case turns the remaining "port.txt" into
// "PORT.TXT", extension included.
TEST_F(ApplyTest, ChosenCaseAndCutCountsReachTheRun) {
  tree.createFile("Report.txt");
  TypePattern(tree.Path() + "/*.*");
  Click(Box(12));
  CaseSelector()->setCurrentIndex(1);  // upper case
  Click(Box(17));
  Spinner(1)->setValue(1);
  // A quarter of the way down lies the up arrow, so the press steps from 1 to 2. Only a real press
  // emits mouseDown; setValue alone does not.
  QTest::mouseClick(Spinner(1), Qt::LeftButton, Qt::NoModifier,
                    QPoint(Spinner(1)->width() / 2, Spinner(1)->height() / 4));
  ASSERT_EQ(Edit(5)->text(), "2");
  Click(Button(3));
  EXPECT_EQ(tree.Names(), QStringList({"PORT.TXT"}));
}

TEST_F(ApplyTest, EachRunShowsOnlyItsOwnLines) {
  tree.createFile("a.txt");
  tree.createFile("b.txt");
  TypePattern(tree.Path() + "/*.txt");
  // With no box ticked, each matching entry is still logged, as renamed to its own name.
  Click(Button(3));
  EXPECT_EQ(LogLines(), QStringList({Line("a.txt", "a.txt"), Line("b.txt", "b.txt")}));

  form2.close();
  TypePattern(tree.Path() + "/b.txt");
  Click(Button(3));
  EXPECT_EQ(LogLines(), QStringList({Line("b.txt", "b.txt")}));
  EXPECT_TRUE(form2.isVisible());  // back after being closed
}

TEST_F(ApplyTest, APatternMatchingNothingTouchesNothingAndShowsAnEmptyLog) {
  tree.createFile("a.txt");
  auto* marker = Find<QLabel>("StaticText6");
  // Text put in by hand shows whether a run writes to this label at all.
  marker->setText("untouched");
  Log().setPlainText("an earlier run");
  TypePattern(tree.Path() + "/*.xyz");
  Click(Box(12));
  Click(Box(13));
  QTest::keyClicks(Edit(2), "x_");
  Click(Button(3));

  EXPECT_EQ(tree.Names(), QStringList({"a.txt"}));
  EXPECT_TRUE(form2.isVisible());
  EXPECT_TRUE(Log().toPlainText().isEmpty());
  EXPECT_EQ(marker->text(), "untouched");

  // A run that does match empties the label, which proves that the check above could have failed.
  TypePattern(tree.Path() + "/*.txt");
  Click(Button(3));
  EXPECT_EQ(marker->text(), "");
}

TEST_F(ApplyTest, AnEmptyPatternChangesNothing) {
  Log().setPlainText("an earlier run");
  form2.show();
  Click(Box(10));
  // Apply is disabled here, and the restore after a run enables it, so a run that got that far
  // would change this list.
  const QStringList enabled = EnabledAmong(RuledControls());
  form1.apply();  // as if Apply were pressed although it is disabled
  EXPECT_EQ(Log().toPlainText(), "an earlier run");
  EXPECT_TRUE(form2.isVisible());
  EXPECT_EQ(EnabledAmong(RuledControls()), enabled);
}

// Clicks are made in order, and a second click on a box unticks it. The enabled names may stand in
// any order, as the test sorts them.
struct RestoreCase {
  const char* what;
  std::vector<int> clicks;    // boxes clicked before the run
  bool edit7Enabled = false;  // Edit7's state before the run, whatever the rules made it
  QStringList enabled;        // option controls enabled after the run
};

TEST_F(ApplyTest, AfterARunTheRestoreTableDecidesNotTheRules) {
  const QStringList always = {"CheckBox10", "CheckBox12", "Edit1",  "Edit2",   "Edit3",
                              "Edit4",      "Edit5",      "Edit6",  "Button1", "Button2",
                              "Button3",    "Button4",    "Button5"};
  const QStringList attributes = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5",
                                  "CheckBox6", "CheckBox7", "CheckBox8", "CheckBox9"};
  const QStringList name = {"CheckBox13", "CheckBox14", "CheckBox15", "CheckBox16",
                            "CheckBox17", "CheckBox19", "ComboBox1"};
  // In {12, 19, 12} Cut last stays ticked while Modify name ends unticked, so Edit7 and UpDown2
  // are enabled without the name group. Edit7 is set disabled before that run, so it is the table
  // that enables it; with Cut last unticked, Edit7 keeps the state it had.
  const std::vector<RestoreCase> cases = {
      {"nothing ticked", {}, false, always},
      {"Modify attributes alone", {10}, false, always + attributes},
      {"Modify name", {12}, false, always + name},
      {"Cut first: its spinner", {12, 17}, false, always + name + QStringList{"UpDown1"}},
      {"Cut last with Modify name unticked: its pair although the box is disabled",
       {12, 19, 12},
       false,
       always + QStringList{"Edit7", "UpDown2"}},
      {"Cut last unticked keeps Edit7 enabled", {}, true, always + QStringList{"Edit7"}},
      {"Cut last unticked keeps Edit7 disabled", {12, 19, 19}, false, always + name},
  };
  tree.createFile("a.txt");
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Ticks and restored states would otherwise carry over into the next case.
    FreshWindow fresh;
    FindIn<QLineEdit>(fresh.window, "Edit1")->setText(tree.Path() + "/*.txt");
    for (int box : c.clicks) Click(BoxIn(fresh.window, box));
    // This has to follow the clicks, whose rules may set Edit7 themselves.
    FindIn<QLineEdit>(fresh.window, "Edit7")->setEnabled(c.edit7Enabled);
    Click(FindIn<QPushButton>(fresh.window, "Button3"));

    QStringList expected = c.enabled;
    // List equality depends on order, so the expected names are put in the order of RuledControls.
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
      return RuledControls().indexOf(a) < RuledControls().indexOf(b);
    });
    // CheckBox18 stays disabled in every case
    EXPECT_EQ(EnabledIn(fresh.window, RuledControls()), expected);
  }
}

// Each box and field feeds its own option; a box's enabled state does not matter.
TEST_F(ApplyTest, RunOptionsComeFromTheirOwnControls) {
  using Flag = bool run::RunOptions::*;
  const std::vector<std::pair<int, Flag>> boxes = {
      {1, &run::RunOptions::acceptHidden},    {2, &run::RunOptions::acceptSystem},
      {3, &run::RunOptions::acceptReadOnly},  {4, &run::RunOptions::acceptArchive},
      {5, &run::RunOptions::setHidden},       {6, &run::RunOptions::setSystem},
      {7, &run::RunOptions::setReadOnly},     {8, &run::RunOptions::setArchive},
      {9, &run::RunOptions::acceptAny},       {10, &run::RunOptions::modifyAttributes},
      {12, &run::RunOptions::modifyName},     {13, &run::RunOptions::addPrefix},
      {14, &run::RunOptions::addSuffix},      {15, &run::RunOptions::addPostfix},
      {16, &run::RunOptions::removePostfix},  {17, &run::RunOptions::cutFirst},
      {18, &run::RunOptions::removeFromName}, {19, &run::RunOptions::cutLast},
  };
  // Each of the 18 boxes is ticked alone and all 18 options are read, so a swapped pair shows, as
  // does a box that feeds two options.
  for (const auto& [ticked, field] : boxes) {
    for (const auto& [box, unused] : boxes) Box(box)->setChecked(box == ticked);
    const run::RunOptions options = form1.ReadRunOptions();
    for (const auto& [box, other] : boxes) {
      EXPECT_EQ(options.*other, box == ticked)
          << "CheckBox" << ticked << " read as CheckBox" << box;
    }
  }
  Box(11)->setChecked(true);  // feeds nothing

  // A different text in each field shows up any mix-up. The cut counts are expected as typed,
  // "text 5" included, so reading the options does not parse them.
  for (int i = 1; i <= 7; ++i) Edit(i)->setText(QStringLiteral("text %1").arg(i));
  CaseSelector()->setCurrentIndex(3);
  const run::RunOptions options = form1.ReadRunOptions();
  EXPECT_EQ(options.pattern, "text 1");
  EXPECT_EQ(options.prefix, "text 2");
  EXPECT_EQ(options.suffix, "text 3");
  EXPECT_EQ(options.postfix, "text 4");
  EXPECT_EQ(options.cutFirstCount, "text 5");
  EXPECT_EQ(options.removeText, "text 6");
  EXPECT_EQ(options.cutLastCount, "text 7");
  EXPECT_EQ(options.caseMode, 3);
}

}  // namespace
}  // namespace quindova::ui::testing
