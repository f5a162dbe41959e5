// Saving the option controls to a profile and loading them back through the buttons, with
// the dialogs answered by the test: the bytes written, the order in which a load sets the
// controls (so that the rules fire in between), the dialogs' starting folders, and the
// notices for profiles that cannot be saved or loaded.

#include <QSignalSpy>
#include <set>

#include "ui/tests/FolderFixture.h"
#include "ui/tests/WindowFixture.h"

namespace quindova::ui::testing {
namespace {

// Boxes in the order of a profile's flag bytes.
const std::vector<int> kProfileBoxes = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 12, 13, 14, 15, 16, 17, 18, 19};

// A profile's bytes: the flags of `ticked` boxes set to `tickByte`, then the seven texts.
std::string ProfileBytes(const std::set<int>& ticked,
                         const std::vector<std::string>& texts = {"", "", "", "", "0", "", "0"},
                         char tickByte = 1) {
  std::string bytes;
  // There is no box 11, so boxes 1 to 10 have their flag at offset box - 1 and boxes 12 to 19 at
  // box - 2: box 12 is byte 10, counted from zero. A number in `ticked` that is not in
  // kProfileBoxes adds nothing.
  for (int box : kProfileBoxes) bytes.push_back(ticked.count(box) ? tickByte : '\0');
  for (const std::string& text : texts) {
    bytes += text;
    // Each text ends with a zero byte, so an empty one still takes a byte. The default texts come
    // to 9 bytes: seven ends and two "0" digits.
    bytes.push_back('\0');
  }
  return bytes;
}

// Drives the profile buttons of the window with real files in a temporary folder. Each helper
// queues the dialog's answer before it clicks, because the dialog is opened, and answered, within
// the click.
class ProfileTest : public WindowTest {
 protected:
  // Loads `bytes` through the Load profile button.
  void Load(const std::string& bytes) {
    folder.createFile("loaded.profile", bytes);
    dialogs.answers.push_back(folder.PathOf("loaded.profile"));
    Click(Button(4));
  }

  // Saves through the Save profile button and gives the file's bytes.
  std::string Save() {
    dialogs.answers.push_back(folder.PathOf("saved.profile"));
    Click(Button(5));
    // Reads back what is on disk, so tests compare the file format itself and not the window's
    // idea of it.
    return folder.contents("saved.profile");
  }

  // Where Browse's dialog starts now.
  QString BrowseStartsIn() {
    // A cancelled Browse leaves the pattern alone, so a test can ask this between other steps. It
    // does add an entry to dialogs.asked, so checks that no dialog was shown have to come before
    // it.
    dialogs.answers.push_back(std::nullopt);
    Click(Button(1));
    return dialogs.asked.back().initialFolder;
  }

  // Every tick, text, choice, position and enabled state of the window.
  QStringList Snapshot() const { return SnapshotOf(form1); }
  // Static, so that a second window can be compared with form1. The lines follow the order of the
  // child widgets, so two snapshots are equal only if both windows hold the same controls in the
  // same order.
  static QStringList SnapshotOf(const QWidget& window) {
    QStringList state;
    for (QWidget* control : window.findChildren<QWidget*>()) {
      QString line = control->objectName() + (control->isEnabled() ? " on" : " off");
      if (auto* box = qobject_cast<QCheckBox*>(control)) line += box->isChecked() ? " ticked" : "";
      if (auto* field = qobject_cast<QLineEdit*>(control)) line += " " + field->text();
      if (auto* spinner = qobject_cast<UpDownSpinner*>(control))
        line += QString(" %1").arg(spinner->value());
      if (auto* combo = qobject_cast<QComboBox*>(control))
        line += QString(" %1").arg(combo->currentIndex());
      state << line;
    }
    return state;
  }

  TemporaryFolder folder;
};

TEST_F(ProfileTest, SavingTheStartUpWindowWritesTwentySevenBytes) {
  // The length 9 is given because a string built from a bare literal would stop at its first zero
  // byte. The literal is in pieces because "\0" followed directly by the digit 0 would be read as
  // one octal escape.
  const std::string expected = std::string(18, '\0') + std::string(
                                                           "\0\0\0\0"
                                                           "0\0"
                                                           "\0"
                                                           "0\0",
                                                           9);
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(Save(), expected);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].mode, FileDialog::Mode::kSave);
  EXPECT_EQ(dialogs.asked[0].filter, "Profile (*.profile)");
  EXPECT_EQ(dialogs.asked[0].defaultSuffix, "profile");
  EXPECT_TRUE(dialogs.failures.isEmpty());
}

TEST_F(ProfileTest, SaveAndLoadBringBackTicksAndTextsButNotCaseOrSpinners) {
  const std::set<int> ticked = {2, 5, 9, 10, 13, 16, 18, 19};
  for (int box : kProfileBoxes) Box(box)->setChecked(ticked.count(box) > 0);
  const QStringList texts = {"/data/*.jpg", "pre", "suf", "post", "12", "IMG_", "3"};
  for (int i = 0; i < 7; ++i) Edit(i + 1)->setText(texts[i]);
  const std::string saved = Save();
  EXPECT_EQ(saved, ProfileBytes(ticked, {"/data/*.jpg", "pre", "suf", "post", "12", "IMG_", "3"}));

  // Every box is turned to the opposite of its saved state, so a flag that the load skipped would
  // show below.
  for (int box : kProfileBoxes) Box(box)->setChecked(ticked.count(box) == 0);
  for (int i = 0; i < 7; ++i) Edit(i + 1)->setText("changed");
  // The case choice and the spinner positions have no place in the file, so these values must
  // still stand after the load.
  CaseSelector()->setCurrentIndex(2);
  Spinner(1)->setValue(9);
  Spinner(2)->setValue(4);

  Load(saved);
  for (int box : kProfileBoxes) EXPECT_EQ(Box(box)->isChecked(), ticked.count(box) > 0) << box;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Edit(i + 1)->text(), texts[i]);
  EXPECT_EQ(CaseSelector()->currentIndex(), 2);
  EXPECT_EQ(Spinner(1)->value(), 9);
  EXPECT_EQ(Spinner(2)->value(), 4);
  // The never-shown remove-from-name option reaches the run only this way.
  const run::RunOptions options = form1.ReadRunOptions();
  EXPECT_TRUE(options.removeFromName);
  EXPECT_EQ(options.removeText, "IMG_");
}

TEST_F(ProfileTest, TextsKeepEveryCharacterAndCountsTheirDigits) {
  // The counts travel as text: "007" keeps its zeros through the load, the run's options and the
  // next save, where a number would come back as "7". The spaces around "a b" must survive too.
  const std::vector<std::string> texts = {
      "/home/u/Fotos \xc3\xa9t\xc3\xa9/*.*", " a b ", "", "\xe6\x97\xa5", "007", "x", "300"};
  Load(ProfileBytes({}, texts));
  EXPECT_TRUE(dialogs.failures.isEmpty());
  EXPECT_EQ(Edit(1)->text(), QString::fromUtf8("/home/u/Fotos été/*.*"));
  const run::RunOptions options = form1.ReadRunOptions();
  EXPECT_EQ(options.prefix, " a b ");
  EXPECT_EQ(options.postfix, "\xe6\x97\xa5");
  EXPECT_EQ(options.cutFirstCount, "007");
  EXPECT_EQ(options.cutLastCount, "300");
  EXPECT_EQ(Save(), ProfileBytes({}, texts));
}

// A file that is no profile is refused whole: the notice gives the reason, and every control
// keeps what it showed.
TEST_F(ProfileTest, AFileThatIsNoProfileIsRefusedWithItsReasonAndChangesNothing) {
  // The reasons count from one and name the first fault: boxes 1, 10 and 19 all carry the byte 2
  // in the first case, but flag byte 1 is reported. The third case has its 18 flags but no zero
  // byte to end the first text.
  const std::pair<std::string, QString> cases[] = {
      {ProfileBytes({1, 10, 19}, {"", "", "", "", "0", "", "0"}, '\2'),
       "flag byte 1 is 2, not 0 or 1"},
      {ProfileBytes({}, {"/d/*.*", "", "", "", "abc", "", "0"}),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {std::string(18, '\0') + "/data/photos/*.jpg", "text 1 runs past the end of the file"},
  };
  // The window is first moved away from its start-up state, so a refused load that reset the
  // controls would show as well as one that set some of them.
  Click(Box(12));
  TypePattern("/keep/*.*");
  const QStringList before = Snapshot();
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason.toStdString());
    // Emptied for each case, so that entry 0 is this load's notice.
    dialogs.failures.clear();
    Load(bytes);
    ASSERT_EQ(dialogs.failures.size(), 1);
    EXPECT_TRUE(dialogs.failures[0].contains("could not be loaded: not a profile: " + reason))
        << dialogs.failures[0].toStdString();
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(ProfileTest, BytesAfterTheSeventhTextAreIgnored) {
  Load(ProfileBytes({12}, {"p", "", "", "", "0", "", "5"}) + "trailing\1\2");
  EXPECT_TRUE(dialogs.failures.isEmpty());
  EXPECT_EQ(Edit(7)->text(), "5");
}

struct LoadOrderCase {
  const char* what;
  std::vector<int> clicksBefore;  // boxes the user clicked before the load
  std::set<int> profile;          // boxes the profile ticks
  QStringList enabled;            // option controls enabled after the load
};

TEST_F(ProfileTest, LoadSetsTheBoxesInFileOrderAndTheRulesFireInBetween) {
  const QStringList attributes = {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4", "CheckBox5",
                                  "CheckBox6", "CheckBox7", "CheckBox8", "CheckBox9"};
  const QStringList name = {"CheckBox13", "CheckBox14", "CheckBox15", "CheckBox16", "CheckBox17",
                            "CheckBox19", "Edit2",      "Edit3",      "Edit4",      "ComboBox1"};
  const QStringList options =
      attributes + name + QStringList{"Edit5", "UpDown1", "Edit7", "UpDown2"};
  // The flags are applied in file order, box 12 before box 17, and a box's rule runs only if its
  // tick changes. Take {17} loaded with box 12 ticked: unticking 12 disables the options, then
  // ticking 17 enables its pair again. If 17 was ticked already, only the first step happens and
  // nothing ends enabled. In the last case no tick changes, so the pair stays disabled although
  // box 17 is ticked.
  const std::vector<LoadOrderCase> cases = {
      {"all four governing boxes into the start-up window",
       {},
       {10, 12, 17, 19},
       attributes + name + QStringList{"Edit5", "UpDown1", "Edit7", "UpDown2"}},
      {"Cut first without Modify name: its pair ends enabled, its box disabled",
       {},
       {17},
       {"Edit5", "UpDown1"}},
      {"Cut last without Modify name: the same for its pair", {}, {19}, {"Edit7", "UpDown2"}},
      {"Modify name off and Cut first on, into Modify name on: the cut rule runs last",
       {12},
       {17},
       {"Edit5", "UpDown1"}},
      {"Modify name on, Cut first off, into Modify name off and Cut first on",
       {12, 17, 12},
       {12},
       name},
      {"Cut first already ticked runs no rule of its own", {12, 17}, {17}, {}},
      {"ticks equal to the window's run no rule", {10, 12, 17, 12}, {10, 17}, attributes},
  };
  for (const LoadOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs its own window, since ticks and enabled states would carry over from the
    // case before.
    FreshWindow fresh;
    // These are clicks, so a repeated number toggles: {12, 17, 12} ends with 12 off and 17 still
    // ticked. Box 12 comes before 17 because 17 is disabled, and deaf to clicks, until 12 is on.
    for (int box : c.clicksBefore) Click(BoxIn(fresh.window, box));
    folder.createFile("order.profile", ProfileBytes(c.profile));
    fresh.dialogs.answers.push_back(folder.PathOf("order.profile"));
    Click(FindIn<QPushButton>(fresh.window, "Button4"));

    EXPECT_EQ(EnabledIn(fresh.window, options), c.enabled);
    for (int box : kProfileBoxes) {
      EXPECT_EQ(BoxIn(fresh.window, box)->isChecked(), c.profile.count(box) > 0) << box;
    }
  }
}

TEST_F(ProfileTest, EqualTicksLeaveEvenUnusualEnabledStatesAlone) {
  Click(Box(12));
  Edit(2)->setEnabled(false);  // a state no rule would give
  // Box 12 is already ticked, so its rule, which would enable Edit2, must not run.
  Load(ProfileBytes({12}));
  EXPECT_FALSE(Edit(2)->isEnabled());
}

TEST_F(ProfileTest, ThePatternsRuleFiresOnlyWhenTheLoadChangesIt) {
  TypePattern("/data/*.txt");
  QSignalSpy changes(Edit(1), &QLineEdit::textChanged);
  Load(ProfileBytes({}, {"/data/*.txt", "", "", "", "0", "", "0"}));
  EXPECT_EQ(changes.count(), 0);

  // The default texts empty the pattern, which is a change: the count goes from 0 to 1 and Apply
  // is switched off.
  Load(ProfileBytes({}));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(Button(3)->isEnabled());
}

TEST_F(ProfileTest, LoadedCountsLeaveTheSpinnersWhereTheyStood) {
  Click(Box(12));
  Click(Box(17));
  Spinner(1)->setValue(2);
  // The profile keeps boxes 12 and 17 ticked, so the spinner stays enabled for the click below.
  Load(ProfileBytes({12, 17}, {"", "", "", "", "7", "", "0"}));
  EXPECT_EQ(Edit(5)->text(), "7");
  // A quarter of the way down lies in the upper half, the spinner's up side. The click steps from
  // the spinner's own 2 to 3 and writes that over the loaded 7; a spinner that followed the load
  // would give 8.
  const QPoint up(Spinner(1)->width() / 2, Spinner(1)->height() / 4);
  QTest::mouseClick(Spinner(1), Qt::LeftButton, Qt::NoModifier, up);
  EXPECT_EQ(Edit(5)->text(), "3");
}

TEST_F(ProfileTest, BrowseStartsInTheFolderOfTheLoadedPattern) {
  const QString current = QDir::currentPath();
  struct Row {
    std::string pattern;
    QString folder;
  };
  const std::vector<Row> rows = {
      {"/home/u/photos/*.jpg", "/home/u/photos"},
      {"/home/u/photos/", "/home/u"},  // the final "/" is passed over
      {"//server/share/*.*", "//server/share"},
      {"photos/*.jpg", "photos"},
      {"/*.*", current},  // nothing before the "/": the current folder, as for no folder
      {"*.txt", current},
      {"/", current},
      {"", current},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    // Every load derives the starting folder afresh from its own pattern, so the rows do not
    // depend on each other.
    Load(ProfileBytes({}, {row.pattern, "", "", "", "0", "", "0"}));
    EXPECT_EQ(BrowseStartsIn(), row.folder);
  }
}

TEST_F(ProfileTest, AfterAnyProfileActionDialogsStartInTheCurrentFolder) {
  // Before any profile action the folder is left empty. This check has to come first, because even
  // a cancelled save or load changes the answer.
  EXPECT_EQ(BrowseStartsIn(), "");
  dialogs.answers.push_back(std::nullopt);
  Click(Button(5));  // cancelled save
  EXPECT_EQ(dialogs.asked.back().initialFolder, QDir::currentPath());
  EXPECT_EQ(BrowseStartsIn(), QDir::currentPath());

  dialogs.answers.push_back(std::nullopt);
  Click(Button(4));  // cancelled load
  EXPECT_EQ(dialogs.asked.back().mode, FileDialog::Mode::kOpen);
  EXPECT_EQ(dialogs.asked.back().filter, "Profile (*.profile)");
  EXPECT_EQ(dialogs.asked.back().defaultSuffix, "profile");
  EXPECT_EQ(dialogs.asked.back().initialFolder, QDir::currentPath());
  EXPECT_TRUE(dialogs.failures.isEmpty());
}

TEST_F(ProfileTest, SavingOverAnEarlierProfileReplacesIt) {
  // The old file is longer than the 27 bytes that replace it, so writing over its start alone
  // would leave 73 old bytes behind. A load ignores such a tail, so the bytes themselves are
  // compared.
  folder.createFile("saved.profile", std::string(100, 'x'));
  EXPECT_EQ(Save(), ProfileBytes({}));
}

TEST_F(ProfileTest, AProfileThatCannotBeSavedIsReportedAndLeavesNoFile) {
  const QString path = folder.PathOf("no such folder/job.profile");
  dialogs.answers.push_back(path);
  const QStringList before = Snapshot();
  Click(Button(5));
  ASSERT_EQ(dialogs.failures.size(), 1);
  EXPECT_TRUE(dialogs.failures[0].contains(path)) << dialogs.failures[0].toStdString();
  EXPECT_TRUE(dialogs.failures[0].contains("could not be saved"));
  // The save must not create the missing folder in order to succeed.
  EXPECT_FALSE(folder.exists("no such folder"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ProfileTest, AProfileThatCannotBeLoadedIsReportedAndChangesNothing) {
  folder.createDir("a folder.profile");
  // Ten bytes end within the 18 flags. The next file has all its flags, but its first text has no
  // zero byte to end it.
  folder.createFile("short.profile", std::string(10, '\1'));
  folder.createFile("unended.profile", std::string(18, '\1') + "/data/*.*");
  folder.createFile("empty.profile", "");
  const std::vector<QString> names = {"missing.profile", "a folder.profile", "short.profile",
                                      "unended.profile", "empty.profile"};
  Click(Box(12));
  TypePattern("/keep/*.*");
  const QStringList before = Snapshot();
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    dialogs.failures.clear();
    dialogs.answers.push_back(folder.PathOf(name));
    Click(Button(4));
    ASSERT_EQ(dialogs.failures.size(), 1);
    EXPECT_TRUE(dialogs.failures[0].contains(folder.PathOf(name)))
        << dialogs.failures[0].toStdString();
    EXPECT_TRUE(dialogs.failures[0].contains("could not be loaded"));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(BrowseStartsIn(), QDir::currentPath());  // the initial folder was not derived
  }
}

TEST_F(ProfileTest, AGivenPathLoadsAsTheButtonWouldWithoutAskingForAFile) {
  folder.createFile("given.profile", ProfileBytes({10, 12, 17}, {"/data/photos/*.jpg", "pre", "",
                                                                 "", "4", "", "0"}));
  FreshWindow byButton;
  byButton.dialogs.answers.push_back(folder.PathOf("given.profile"));
  Click(FindIn<QPushButton>(byButton.window, "Button4"));

  form1.LoadProfileFrom(folder.PathOf("given.profile"));
  // Checked before BrowseStartsIn below, which opens a dialog of its own.
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_TRUE(dialogs.failures.isEmpty());
  EXPECT_EQ(Snapshot(), SnapshotOf(byButton.window));
  EXPECT_TRUE(Box(17)->isChecked());
  EXPECT_TRUE(Edit(5)->isEnabled());
  EXPECT_EQ(BrowseStartsIn(), "/data/photos");
}

TEST_F(ProfileTest, AGivenPathThatCannotBeLoadedGetsTheButtonsNoticeAndChangesNothing) {
  folder.createFile("short.profile", std::string(10, '\1'));
  for (const QString& name : {QStringLiteral("missing.profile"), QStringLiteral("short.profile")}) {
    SCOPED_TRACE(name.toStdString());
    FreshWindow byButton;
    byButton.dialogs.answers.push_back(folder.PathOf(name));
    Click(FindIn<QPushButton>(byButton.window, "Button4"));
    // Stops the test here if the button gave no notice; otherwise two empty lists would compare
    // equal below.
    ASSERT_EQ(byButton.dialogs.failures.size(), 1);

    FreshWindow given;
    const QStringList before = SnapshotOf(given.window);
    given.window.LoadProfileFrom(folder.PathOf(name));
    EXPECT_TRUE(given.dialogs.asked.empty());
    EXPECT_EQ(given.dialogs.failures, byButton.dialogs.failures);
    EXPECT_EQ(SnapshotOf(given.window), before);
  }
  // Like a load through the button, it turns on the dialogs' current-folder rule.
  form1.LoadProfileFrom(folder.PathOf("missing.profile"));
  EXPECT_EQ(BrowseStartsIn(), QDir::currentPath());
}

}  // namespace
}  // namespace quindova::ui::testing
