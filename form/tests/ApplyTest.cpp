// Apply through the logic on real temporary folders: the run's effect on files and flags,
// the log's lines, and the controls as the restore table leaves them.

#include "form/tests/FormFixture.h"
#include "platform/FileServices.h"
#include "platform/tests/Listing.h"
#include "testsupport/TempTree.h"

namespace quindova::form::testing {
namespace {

// FlagsOf masks with these four bits, so a test can compare for equality whatever else the listed
// word holds.
constexpr std::uint32_t kFlagBits =
    platform::kReadOnly | platform::kHidden | platform::kSystem | platform::kArchive;

// Each test starts with a new folder and a new window. `form` is a reference into `window`, so
// `window` has to stay declared before it.
class FormApplyTest : public ::testing::Test {
 protected:
  // The read only, hidden, system and archive bits of the entry `relative`.
  std::uint32_t FlagsOf(const std::string& relative) const {
    const std::optional<std::uint32_t> word = testsupport::ListedWord(tree / relative);
    // ADD_FAILURE marks the test as failed but does not leave it, so a missing entry goes on as
    // one without flags instead of reading an empty optional.
    if (!word) ADD_FAILURE() << "no entry " << relative;
    return word.value_or(0) & kFlagBits;
  }

  // The log line of an entry whose flags note is empty.
  std::string Line(const std::string& relative, const std::string& newName) const {
    // The new name is written even when it equals the old one: a run that changes no name still
    // logs "a.txt  renamed to a.txt".
    return (tree / relative) + "  renamed to " + newName;
  }

  std::vector<std::string> LogLines() const { return LinesOf(form.LogText()); }

  // The folder's path with its final separator, as a user types it before a mask.
  std::string Folder() const { return tree.path(); }

  testsupport::TempTree tree;
  Window window;
  Form1Logic& form = window.form;
};

TEST_F(FormApplyTest, ApplyRenamesAndReflagsThroughTheLogic) {
  QUINDOVA_SKIP_UNDER_WINE(testsupport::kWineKeepsArchiveAndFolderReadOnly);
  tree.createFile("a.txt", "first");
  tree.createFile("b.txt");
  tree.createFile("notes.md");
  tree.createDir("sub");
  tree.createFile("sub/c.txt");
  // b.txt starts out hidden and archived, which gives the run bits to clear and the log a flags
  // note to write. An assertion, because the later checks on b.txt mean nothing without it.
  ASSERT_TRUE(platform::SystemFileServices()
                  .SetAttributes(tree.path(), "b.txt", platform::kHidden | platform::kArchive)
                  .ok());

  form.UserSetsText(Edit1, Folder() + "*.txt");
  window.Click({CheckBox12, CheckBox13});
  form.UserSetsText(Edit2, "x_");
  window.Click({CheckBox10, CheckBox9, CheckBox7});  // any entry gets read only, nothing else
  window.Click(Button3);

  EXPECT_EQ(tree.names(), (std::set<std::string>{"notes.md", "sub", "x_a.txt", "x_b.txt"}));
  // c.txt keeps its name, so the run did not go down into the subfolder.
  EXPECT_EQ(tree.names("sub"), (std::set<std::string>{"c.txt"}));
  EXPECT_EQ(tree.contents("x_a.txt"), "first");
  EXPECT_EQ(FlagsOf("x_a.txt"), std::uint32_t{platform::kReadOnly});
  // Equality, not a test of one bit: hidden and archive must be gone, since only the read only box
  // among those that set flags was ticked.
  EXPECT_EQ(FlagsOf("x_b.txt"), std::uint32_t{platform::kReadOnly});
  // Only the bit that the run would have added is looked at; the flags a new file starts with are
  // not fixed by this test.
  EXPECT_EQ(FlagsOf("notes.md") & platform::kReadOnly, 0u);

  // The note for b.txt says hidden although the file no longer is: the line reports the flags
  // found before the change.
  EXPECT_EQ(LogLines(),
            (std::vector<std::string>{Line("a.txt", "x_a.txt"),
                                      (tree / "b.txt") + " (hidden file) renamed to x_b.txt"}));
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_TRUE(form.Enabled(Button3));
  EXPECT_FALSE(form.Running());
  EXPECT_EQ(form.Title(), "Quindova");
  EXPECT_EQ(form.LastRunResult().renamed, 2u);
}

// Position 1 and one press up give a count of 2, so "Report.txt" loses "Re" and becomes
// "port.txt", then "PORT.TXT" in upper case, extension included.
TEST_F(FormApplyTest, ChosenCaseAndCutCountsReachTheRun) {
  tree.createFile("Report.txt");
  form.UserSetsText(Edit1, Folder() + "*.*");
  window.Click({CheckBox12, CheckBox17});
  form.UserSelects(ComboBox1, 1);  // upper case
  form.SetPosition(UpDown1, 1);
  // SetPosition fires no event, so it is this press, through its OnMouseDown, that brings the new
  // count into Edit5, the field the run reads.
  form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  ASSERT_EQ(form.Text(Edit5), "2");
  window.Click(Button3);
  EXPECT_EQ(tree.names(), (std::set<std::string>{"PORT.TXT"}));
}

// No option is ticked, so the files keep their names and the second run finds b.txt where the
// first left it. Its single line shows that the log is replaced, not extended.
TEST_F(FormApplyTest, EachRunShowsOnlyItsOwnLines) {
  tree.createFile("a.txt");
  tree.createFile("b.txt");
  form.UserSetsText(Edit1, Folder() + "*.txt");
  window.Click(Button3);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line("a.txt", "a.txt"), Line("b.txt", "b.txt")}));

  form.UserClosesLogWindow();
  EXPECT_FALSE(form.LogWindowVisible());
  form.UserSetsText(Edit1, Folder() + "b.txt");
  window.Click(Button3);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{Line("b.txt", "b.txt")}));
  EXPECT_TRUE(form.LogWindowVisible());  // back after being closed
}

// "untouched" serves as a marker in StaticText6: a run that handles an entry empties the text, one
// without a match leaves it. The earlier run fills the log, so that the empty log afterwards is
// the second run's doing.
TEST_F(FormApplyTest, APatternMatchingNothingTouchesNothingAndShowsAnEmptyLog) {
  tree.createFile("a.txt");
  form.SetText(StaticText6, "untouched");
  form.UserSetsText(Edit1, Folder() + "*.txt");
  window.Click(Button3);  // an earlier run, with lines
  ASSERT_FALSE(form.LogText().empty());
  form.SetText(StaticText6, "untouched");

  form.UserSetsText(Edit1, Folder() + "*.xyz");
  // With a prefix chosen, a wrongly matched a.txt would show up under a new name.
  window.Click({CheckBox12, CheckBox13});
  form.UserSetsText(Edit2, "x_");
  window.Click(Button3);

  EXPECT_EQ(tree.names(), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_EQ(form.LogText(), "");
  EXPECT_EQ(form.Text(StaticText6), "untouched");

  // The same options with a pattern that matches: now the marker goes, which proves that the check
  // before it could have failed.
  form.UserSetsText(Edit1, Folder() + "*.txt");
  window.Click(Button3);
  EXPECT_EQ(form.Text(StaticText6), "");
}

// The handler is called directly because a click on a disabled button is refused before it gets
// there. It must return before it empties the log or tells the front end anything.
TEST_F(FormApplyTest, AnEmptyPatternChangesNothing) {
  tree.createFile("a.txt");
  form.UserSetsText(Edit1, Folder() + "*.txt");
  window.Click(Button3);
  const std::string earlier = form.LogText();
  form.UserSetsText(Edit1, "");
  window.Click(CheckBox10);
  // Button3 is disabled here, while the restore after a run would enable it, so an unchanged list
  // also shows that no restore took place.
  const std::vector<std::string> enabled = window.EnabledAmong(kRuledControls);
  // Typing and clicking were recorded too; from here on the list holds only what apply() causes.
  window.shown.changes.clear();
  form.apply();  // as if Apply were pressed although it is disabled
  EXPECT_EQ(form.LogText(), earlier);
  EXPECT_TRUE(form.LogWindowVisible());
  EXPECT_EQ(window.EnabledAmong(kRuledControls), enabled);
  EXPECT_TRUE(window.shown.changes.empty());
}

struct RestoreCase {
  const char* what;
  std::vector<Control> clicks;   // boxes clicked before the run
  bool edit7Enabled = false;     // Edit7's state before the run, whatever the rules made it
  std::vector<Control> enabled;  // option controls enabled after the run
};

// Each case gets a new window, so no tick carries over from the case before. The expected controls
// may be listed in any order, as InRuledOrder arranges them for the comparison.
TEST_F(FormApplyTest, AfterARunTheRestoreTableDecidesNotTheRules) {
  const std::vector<Control> always = {CheckBox10, CheckBox12, Edit1,  Edit2,   Edit3,
                                       Edit4,      Edit5,      Edit6,  Button1, Button2,
                                       Button3,    Button4,    Button5};
  // These join the list when Modify name is ticked as the run ends.
  const std::vector<Control> name = {CheckBox13, CheckBox14, CheckBox15, CheckBox16,
                                     CheckBox17, CheckBox19, ComboBox1};
  // A second click on a box takes its tick away again. Clicking CheckBox12, CheckBox19, CheckBox12
  // leaves only Cut last ticked, so the name boxes stay disabled while Edit7 and UpDown2 are
  // enabled; CheckBox12, CheckBox19, CheckBox19 leaves only Modify name, and Edit7 stays as it
  // was.
  const std::vector<RestoreCase> cases = {
      {"nothing ticked", {}, false, always},
      {"Modify attributes alone", {CheckBox10}, false, always + kAttributeBoxes},
      {"Modify name", {CheckBox12}, false, always + name},
      {"Cut first: its spinner",
       {CheckBox12, CheckBox17},
       false,
       always + name + std::vector{UpDown1}},
      {"Cut last with Modify name unticked: its pair although the box is disabled",
       {CheckBox12, CheckBox19, CheckBox12},
       false,
       always + std::vector{Edit7, UpDown2}},
      {"Cut last unticked keeps Edit7 enabled", {}, true, always + std::vector{Edit7}},
      {"Cut last unticked keeps Edit7 disabled",
       {CheckBox12, CheckBox19, CheckBox19},
       false,
       always + name},
  };
  tree.createFile("a.txt");
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.what);
    Window fresh;
    fresh.form.UserSetsText(Edit1, Folder() + "*.txt");
    for (Control box : c.clicks) fresh.Click(box);
    // Comes after the clicks, to override what their handlers made of Edit7. With Cut last ticked
    // it starts disabled, so only the restore can have enabled it.
    fresh.form.SetEnabled(Edit7, c.edit7Enabled);
    fresh.Click(Button3);
    // CheckBox18 stays disabled in every case
    EXPECT_EQ(fresh.EnabledAmong(kRuledControls), Names(InRuledOrder(c.enabled)));
  }
}

// Each box and field feeds its own option; a box's enabled state does not matter.
TEST_F(FormApplyTest, RunOptionsComeFromTheirOwnControls) {
  using Flag = bool run::RunOptions::*;
  // Pairs each box with the member it must feed, so that one loop can check them all. CheckBox11
  // is absent because it has no option.
  const std::vector<std::pair<Control, Flag>> boxes = {
      {CheckBox1, &run::RunOptions::acceptHidden},
      {CheckBox2, &run::RunOptions::acceptSystem},
      {CheckBox3, &run::RunOptions::acceptReadOnly},
      {CheckBox4, &run::RunOptions::acceptArchive},
      {CheckBox5, &run::RunOptions::setHidden},
      {CheckBox6, &run::RunOptions::setSystem},
      {CheckBox7, &run::RunOptions::setReadOnly},
      {CheckBox8, &run::RunOptions::setArchive},
      {CheckBox9, &run::RunOptions::acceptAny},
      {CheckBox10, &run::RunOptions::modifyAttributes},
      {CheckBox12, &run::RunOptions::modifyName},
      {CheckBox13, &run::RunOptions::addPrefix},
      {CheckBox14, &run::RunOptions::addSuffix},
      {CheckBox15, &run::RunOptions::addPostfix},
      {CheckBox16, &run::RunOptions::removePostfix},
      {CheckBox17, &run::RunOptions::cutFirst},
      {CheckBox18, &run::RunOptions::removeFromName},
      {CheckBox19, &run::RunOptions::cutLast},
  };
  // Ticks one box at a time and reads all the options each time: its own must be true and the
  // others false, so two boxes read crosswise fail.
  for (const auto& [ticked, field] : boxes) {
    for (const auto& [box, unused] : boxes) form.SetTicked(box, box == ticked);
    const run::RunOptions options = form.ReadRunOptions();
    for (const auto& [box, other] : boxes) {
      EXPECT_EQ(options.*other, box == ticked) << NameOf(ticked) << " read as " << NameOf(box);
    }
  }
  form.SetTicked(CheckBox11, true);  // feeds nothing

  // A different text in each field reveals a mix-up between two of them. The cut counts arrive as
  // the raw text too: "text 5" is no number, yet ReadRunOptions passes it on unchanged.
  for (int i = 1; i <= 7; ++i) form.SetText(EditNumber(i), "text " + std::to_string(i));
  form.SetSelectedIndex(3);
  const run::RunOptions options = form.ReadRunOptions();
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
}  // namespace quindova::form::testing
