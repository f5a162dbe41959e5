// Saving the option controls to a profile and loading them back through the buttons, with
// the dialogs answered by the test: the bytes written, the order in which a load sets the
// controls (so that the rules fire in between), the dialogs' starting folders, and the
// notices for profiles that cannot be saved or loaded.

#include <cstdint>
#include <filesystem>
#include <set>

#include "form/tests/FormFixture.h"
#include "testsupport/TempTree.h"

namespace quindova::form::testing {
namespace {

// Boxes in the order of a profile's flag bytes.
const std::vector<int> kProfileBoxes = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                        10, 12, 13, 14, 15, 16, 17, 18, 19};

// A profile's bytes: the flags of `ticked` boxes set to `tickByte`, then the seven texts.
std::string ProfileBytes(const std::set<int>& ticked,
                         const std::vector<std::string>& texts = {"", "", "", "", "0", "", "0"},
                         char tickByte = 1) {
  // The layout is 18 flag bytes, one per entry of kProfileBoxes, then seven texts each closed by a
  // zero byte. Texts 5 and 7 are counts and default to "0" because an empty count is refused. A
  // tickByte other than 1 builds a file that must be rejected.
  std::string bytes;
  for (int box : kProfileBoxes) bytes.push_back(ticked.count(box) ? tickByte : '\0');
  for (const std::string& text : texts) {
    bytes += text;
    bytes.push_back('\0');
  }
  return bytes;
}

// Read at each call from the process's working directory, which is what the dialogs are expected
// to start in after a profile action.
std::string CurrentFolder() { return std::filesystem::current_path().string(); }

// Gives each test its own temporary folder and start-up window. The helpers go through the
// buttons, so a queued dialog answer, the click and the file access are all exercised together.
// When the window is destroyed it also compares the front end with the logic.
class FormProfileTest : public ::testing::Test {
 protected:
  // Loads `bytes` into `target` through the Load profile button.
  void Load(const std::string& bytes, Window& target) {
    // The file name is the same for every load, so tests that load in a loop depend on the earlier
    // bytes being replaced.
    folder.createFile("loaded.profile", bytes);
    // The answer must be queued before the click, because the dialog opens and is answered inside
    // it; an empty queue fails the test.
    target.dialogs.answers.push_back(folder / "loaded.profile");
    target.Click(Button4);
  }
  void Load(const std::string& bytes) { Load(bytes, window); }

  // Saves through the Save profile button and gives the file's bytes.
  std::string Save() {
    // The same path serves every save in a test, so a second call also saves over the first file.
    window.dialogs.answers.push_back(folder / "saved.profile");
    window.Click(Button5);
    return folder.contents("saved.profile");
  }

  // Where Browse's dialog starts now.
  std::string BrowseStartsIn() {
    // Cancelling lets the test see the dialog's starting folder without putting a new file into
    // the pattern, so this can be called between state checks.
    window.dialogs.answers.push_back(std::nullopt);
    window.Click(Button1);
    return window.dialogs.asked.back().initialFolder;
  }

  // Every control's whole state.
  std::vector<ControlState> Snapshot() const {
    // Holds copies, in the order of AllControls, so that two snapshots can be compared as a whole
    // with one equality check.
    std::vector<ControlState> states;
    for (Control control : AllControls()) states.push_back(window.form.State(control));
    return states;
  }

  testsupport::TempTree folder;
  Window window;
  // Refers into `window` and so has to be declared after it.
  Form1Logic& form = window.form;
};

TEST_F(FormProfileTest, SavingTheStartUpWindowWritesTwentySevenBytes) {
  // The length 9 is given because the text holds zero bytes, at the first of which a plain
  // conversion would stop. The literal is split so that "\0" is never directly followed by the
  // digit 0, which would be read as one octal escape and lose a byte. The nine bytes are four
  // empty texts, "0", an empty text and "0", each with its end byte.
  const std::string expected = std::string(18, '\0') + std::string(
                                                           "\0\0\0\0"
                                                           "0\0"
                                                           "\0"
                                                           "0\0",
                                                           9);
  ASSERT_EQ(expected.size(), 27u);
  EXPECT_EQ(Save(), expected);
  ASSERT_EQ(window.dialogs.asked.size(), 1u);
  // The dialog already starts in the current folder, since the save that opens it is itself a
  // profile action.
  const FileDialog dialog{FileDialog::Mode::kSave, "Profile", "*.profile", "profile",
                          CurrentFolder()};
  EXPECT_EQ(window.dialogs.asked[0], dialog);
  EXPECT_TRUE(window.dialogs.failures.empty());
}

TEST_F(FormProfileTest, SaveAndLoadBringBackTicksAndTextsButNotCaseOrSpinners) {
  const std::set<int> ticked = {2, 5, 9, 10, 13, 16, 18, 19};
  // Every box is set, not just the ticked ones, so the result does not depend on the start-up
  // ticks.
  for (int box : kProfileBoxes) form.SetTicked(CheckBoxNumber(box), ticked.count(box) > 0);
  const std::vector<std::string> texts = {"/data/*.jpg", "pre", "suf", "post", "12", "IMG_", "3"};
  for (int i = 0; i < 7; ++i) form.SetText(EditNumber(i + 1), texts[i]);
  const std::string saved = Save();
  EXPECT_EQ(saved, ProfileBytes(ticked, texts));

  // Each tick is inverted and each text replaced, so a control that the load skipped could not
  // pass by still holding its saved value.
  for (int box : kProfileBoxes) form.SetTicked(CheckBoxNumber(box), ticked.count(box) == 0);
  for (int i = 0; i < 7; ++i) form.SetText(EditNumber(i + 1), "changed");
  // The case choice and the spinner positions have no place in the file. They are moved after the
  // save and must still stand there after the load, even though the loaded counts are 12 and 3 and
  // the spinners stand at 9 and 4.
  form.SetSelectedIndex(2);
  form.SetPosition(UpDown1, 9);
  form.SetPosition(UpDown2, 4);

  Load(saved);
  for (int box : kProfileBoxes) {
    EXPECT_EQ(form.Ticked(CheckBoxNumber(box)), ticked.count(box) > 0) << box;
  }
  for (int i = 0; i < 7; ++i) EXPECT_EQ(form.Text(EditNumber(i + 1)), texts[i]);
  EXPECT_EQ(form.SelectedIndex(), 2);
  EXPECT_EQ(form.Position(UpDown1), 9);
  EXPECT_EQ(form.Position(UpDown2), 4);
  // The never-shown remove-from-name option reaches the run only this way.
  const run::RunOptions options = form.ReadRunOptions();
  EXPECT_TRUE(options.removeFromName);
  EXPECT_EQ(options.removeText, "IMG_");
}

TEST_F(FormProfileTest, TextsKeepEveryCharacterAndCountsTheirDigits) {
  // The texts are UTF-8 bytes, with outer blanks, an empty text and a count with leading zeros,
  // none of which may be altered on the way through.
  const std::vector<std::string> texts = {
      "/home/u/Fotos \xc3\xa9t\xc3\xa9/*.*", " a b ", "", "\xe6\x97\xa5", "007", "x", "300"};
  Load(ProfileBytes({}, texts));
  EXPECT_TRUE(window.dialogs.failures.empty());
  EXPECT_EQ(form.Text(Edit1), "/home/u/Fotos \xc3\xa9t\xc3\xa9/*.*");
  const run::RunOptions options = form.ReadRunOptions();
  EXPECT_EQ(options.prefix, " a b ");
  EXPECT_EQ(options.postfix, "\xe6\x97\xa5");
  // The count reaches the run options as text, so "007" is not shortened to "7".
  EXPECT_EQ(options.cutFirstCount, "007");
  EXPECT_EQ(options.cutLastCount, "300");
  // Saving again must give the same bytes, which shows that nothing was normalised while loading
  // either.
  EXPECT_EQ(Save(), ProfileBytes({}, texts));
}

// A file that is no profile is refused whole: the notice gives the reason, and every control
// keeps what it had.
TEST_F(FormProfileTest, AFileThatIsNoProfileIsRefusedWithItsReasonAndChangesNothing) {
  std::string junk(4000, '\0');
  // A fixed starting value makes the junk the same on every run; the unsigned arithmetic wraps by
  // definition.
  std::uint32_t state = 7;
  for (char& byte : junk) {
    state = state * 1664525u + 1013904223u;
    // The shift binds before the "|", so the top byte is taken and its second bit set, giving at
    // least 2. The very first flag byte is therefore already wrong.
    byte = static_cast<char>(state >> 24 | 2);  // never 0 or 1
  }
  // Each file breaks one rule, and the reason names the first offending byte or text, counted from
  // 1. Box 12 is flag byte 11 because the list has no box 11, and '\xff' is reported as 255, not
  // as a negative number. The smallest size, 25, is 18 flags plus seven end bytes.
  const std::pair<std::string, std::string> cases[] = {
      {ProfileBytes({1, 10, 19}, {"", "", "", "", "0", "", "0"}, '\2'),
       "flag byte 1 is 2, not 0 or 1"},
      {ProfileBytes({12}, {"/d/*.*", "", "", "", "0", "", "0"}, '\xff'),
       "flag byte 11 is 255, not 0 or 1"},
      {ProfileBytes({}, {"/d/*.*", "", "", "", "abc", "", "0"}),
       "the cut-first count (text 5) holds a character that is not a digit"},
      {ProfileBytes({}, {"/d/*.*", "", "", "", "0", "", "-2"}),
       "the cut-last count (text 7) holds a character that is not a digit"},
      {ProfileBytes({}, {"/d/*.*", "", "", "", "", "", "0"}),
       "the cut-first count (text 5) is empty"},
      {std::string(18, '\0') + "/data/photos/*.jpg", "text 1 runs past the end of the file"},
      {std::string(24, '\0'), "24 bytes, shorter than the smallest profile (25 bytes)"},
      {junk,
       "flag byte 1 is " + std::to_string(static_cast<unsigned char>(junk[0])) + ", not 0 or 1"},
  };
  // The window is moved away from its start-up state, so that a refused load which reset the
  // controls would show as well as one which set some of them.
  window.Click(CheckBox12);
  form.UserSetsText(Edit1, "/keep/*.*");
  form.SetSelectedIndex(1);
  const std::vector<ControlState> before = Snapshot();
  for (const auto& [bytes, reason] : cases) {
    SCOPED_TRACE(reason);
    // Notices add up over the loop; clearing them lets each pass expect exactly one.
    window.dialogs.failures.clear();
    Load(bytes);
    ASSERT_EQ(window.dialogs.failures.size(), 1u);
    EXPECT_EQ(window.dialogs.failures[0], "The profile \"" + (folder / "loaded.profile") +
                                              "\" could not be loaded: not a profile: " + reason +
                                              ".");
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(BrowseStartsIn(), CurrentFolder());  // the initial folder was not derived
  }
}

TEST_F(FormProfileTest, BytesAfterTheSeventhTextAreIgnored) {
  // Text 7 must end at its own zero byte: the count stays "5" and the extra bytes neither join it
  // nor cause a refusal.
  Load(ProfileBytes({12}, {"p", "", "", "", "0", "", "5"}) + "trailing\1\2");
  EXPECT_TRUE(window.dialogs.failures.empty());
  EXPECT_EQ(form.Text(Edit7), "5");
}

struct LoadOrderCase {
  const char* what;
  std::vector<Control> clicksBefore;  // boxes the user clicked before the load
  std::set<int> profile;              // boxes the profile ticks
  std::vector<Control> enabled;       // option controls enabled after the load
};

TEST_F(FormProfileTest, LoadSetsTheBoxesInFileOrderAndTheRulesFireInBetween) {
  // EnabledAmong answers in the order of this list, so the expected lists in the cases must follow
  // the same order.
  const std::vector<Control> options = kAttributeBoxes + kNameControls + kCutControls;
  // Box 12 comes before 17 and 19 in the file, and only a tick that changes runs its rule. With
  // box 12 ticked and a profile of {17}, box 12 goes off first and disables its group, then box 17
  // goes on and enables Edit5 and UpDown1, which stay enabled. Had box 17 been ticked already,
  // nothing would run after box 12 and the pair would stay disabled. Setting the boxes in another
  // order, or running all rules at the end, would give other results.
  const std::vector<LoadOrderCase> cases = {
      {"all four governing boxes into the start-up window",
       {},
       {10, 12, 17, 19},
       kAttributeBoxes + kNameControls + kCutControls},
      {"Cut first without Modify name: its pair ends enabled, its box disabled",
       {},
       {17},
       {Edit5, UpDown1}},
      {"Cut last without Modify name: the same for its pair", {}, {19}, {Edit7, UpDown2}},
      {"Modify name off and Cut first on, into Modify name on: the cut rule runs last",
       {CheckBox12},
       {17},
       {Edit5, UpDown1}},
      {"Modify name on, Cut first off, into Modify name off and Cut first on",
       {CheckBox12, CheckBox17, CheckBox12},
       {12},
       kNameControls},
      {"Cut first already ticked runs no rule of its own", {CheckBox12, CheckBox17}, {17}, {}},
      {"ticks equal to the window's run no rule",
       {CheckBox10, CheckBox12, CheckBox17, CheckBox12},
       {10, 17},
       kAttributeBoxes},
  };
  for (const LoadOrderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window per case keeps ticks and enabled states from leaking into the next one, and its
    // destruction checks the front end each time.
    Window fresh;
    for (Control box : c.clicksBefore) fresh.Click(box);
    Load(ProfileBytes(c.profile), fresh);

    EXPECT_EQ(fresh.EnabledAmong(options), Names(c.enabled));
    for (int box : kProfileBoxes) {
      EXPECT_EQ(fresh.form.Ticked(CheckBoxNumber(box)), c.profile.count(box) > 0) << box;
    }
  }
}

TEST_F(FormProfileTest, EqualTicksLeaveEvenUnusualEnabledStatesAlone) {
  window.Click(CheckBox12);
  form.SetEnabled(Edit2, false);  // a state no rule would give
  // Box 12 is ticked on both sides, so its rule does not run; if it did, Edit2 would be enabled
  // again.
  Load(ProfileBytes({12}));
  EXPECT_FALSE(form.Enabled(Edit2));
}

TEST_F(FormProfileTest, ThePatternsRuleFiresOnlyWhenTheLoadChangesIt) {
  form.UserSetsText(Edit1, "/data/*.txt");
  // Counts since the list was last cleared, so the later expectation of 1 covers both loads
  // together.
  const auto patternChanges = [&] {
    return std::count(window.shown.changes.begin(), window.shown.changes.end(),
                      std::pair{Edit1, Aspect::kText});
  };
  window.shown.changes.clear();
  // The profile carries the very text that was typed, so the load must not report a change.
  Load(ProfileBytes({}, {"/data/*.txt", "", "", "", "0", "", "0"}));
  EXPECT_EQ(patternChanges(), 0);

  Load(ProfileBytes({}));
  EXPECT_EQ(patternChanges(), 1);
  EXPECT_FALSE(form.Enabled(Button3));
}

TEST_F(FormProfileTest, LoadedCountsLeaveTheSpinnersWhereTheyStood) {
  // Both boxes are ticked beforehand, and again in the profile, so the spinner is enabled when it
  // is pressed.
  window.Click({CheckBox12, CheckBox17});
  form.SetPosition(UpDown1, 2);
  Load(ProfileBytes({12, 17}, {"", "", "", "", "7", "", "0"}));
  EXPECT_EQ(form.Text(Edit5), "7");
  // The press counts from the spinner's own position, 2, and writes 3 over the loaded "7";
  // counting from the text would have given 8.
  form.UserPressesSpinner(UpDown1, SpinnerPress::kUp);
  EXPECT_EQ(form.Text(Edit5), "3");
}

TEST_F(FormProfileTest, BrowseStartsInTheFolderOfTheLoadedPattern) {
  const std::string current = CurrentFolder();
  struct Row {
    const char* separators;
    std::string pattern;
    std::string folder;
  };
  const std::vector<Row> rows = {
      {"/", "/home/u/photos/*.jpg", "/home/u/photos"},
      {"/", "/home/u/photos/", "/home/u"},  // the final "/" is passed over
      {"/", "//server/share/*.*", "//server/share"},
      {"/", "photos/*.jpg", "photos"},
      {"/", "/*.*", current},  // nothing before the "/": the current folder, as for no folder
      {"/", "*.txt", current},
      {"/", "/", current},
      {"/", "", current},
      {"\\/", "C:\\photos\\*.jpg", "C:\\photos"},
      {"\\/", "C:\\*.*", "C:"},
      {"\\/", "C:\\photos\\", "C:"},
      {"\\/", "\\\\server\\share\\*.*", "\\\\server\\share"},
      {"\\/", "photos\\*.jpg", "photos"},
      {"\\/", "*.txt", current},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    Window fresh(FormSettings{row.separators, nullptr});
    Load(ProfileBytes({}, {row.pattern, "", "", "", "0", "", "0"}), fresh);
    // The logic keeps an empty string when the pattern yields no folder; the current folder is
    // filled in only when the dialog opens, as the check of the dialog below shows.
    EXPECT_EQ(fresh.form.BrowseInitialFolder(), row.folder == current ? "" : row.folder);
    fresh.dialogs.answers.push_back(std::nullopt);
    fresh.Click(Button1);
    EXPECT_EQ(fresh.dialogs.asked.back().initialFolder, row.folder);
  }
}

TEST_F(FormProfileTest, AfterAnyProfileActionDialogsStartInTheCurrentFolder) {
  // Before any profile action the starting folder is empty, which leaves the choice to the
  // platform.
  EXPECT_EQ(BrowseStartsIn(), "");
  window.dialogs.answers.push_back(std::nullopt);
  // Opening the profile dialog is enough to switch the rule on, even when no file is chosen.
  window.Click(Button5);  // cancelled save
  EXPECT_EQ(window.dialogs.asked.back().initialFolder, CurrentFolder());
  EXPECT_EQ(BrowseStartsIn(), CurrentFolder());

  window.dialogs.answers.push_back(std::nullopt);
  window.Click(Button4);  // cancelled load
  const FileDialog dialog{FileDialog::Mode::kOpen, "Profile", "*.profile", "profile",
                          CurrentFolder()};
  EXPECT_EQ(window.dialogs.asked.back(), dialog);
  EXPECT_TRUE(window.dialogs.failures.empty());
}

TEST_F(FormProfileTest, SavingOverAnEarlierProfileReplacesIt) {
  // The old file is longer than the 27 bytes that replace it, so any tail left behind would make
  // the comparison fail.
  folder.createFile("saved.profile", std::string(100, 'x'));
  EXPECT_EQ(Save(), ProfileBytes({}));
}

TEST_F(FormProfileTest, AProfileThatCannotBeSavedIsReportedAndLeavesNoFile) {
  // The parent folder does not exist, so the file cannot be created there.
  const std::string path = folder / "no such folder/job.profile";
  window.dialogs.answers.push_back(path);
  const std::vector<ControlState> before = Snapshot();
  window.Click(Button5);
  ASSERT_EQ(window.dialogs.failures.size(), 1u);
  // Only the part up to the colon is compared, leaving the reason that follows open.
  EXPECT_NE(window.dialogs.failures[0].find("The profile \"" + path + "\" could not be saved: "),
            std::string::npos)
      << window.dialogs.failures[0];
  // A failed save must not create the missing folder on the way.
  EXPECT_FALSE(folder.exists("no such folder"));
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(FormProfileTest, AProfileThatCannotBeLoadedIsReportedAndChangesNothing) {
  // A folder whose name looks like a profile: it exists but cannot be read as a file.
  folder.createDir("a folder.profile");
  folder.createFile("short.profile", std::string(10, '\1'));
  // With 18 valid flags and nine characters this is 27 bytes, long enough to pass the size limit
  // of 25, so it has to be refused for its unended first text.
  folder.createFile("unended.profile", std::string(18, '\1') + "/data/*.*");
  folder.createFile("empty.profile", "");
  window.Click(CheckBox12);
  form.UserSetsText(Edit1, "/keep/*.*");
  const std::vector<ControlState> before = Snapshot();
  for (const char* name : {"missing.profile", "a folder.profile", "short.profile",
                           "unended.profile", "empty.profile"}) {
    SCOPED_TRACE(name);
    window.dialogs.failures.clear();
    window.dialogs.answers.push_back(folder / name);
    window.Click(Button4);
    ASSERT_EQ(window.dialogs.failures.size(), 1u);
    EXPECT_NE(window.dialogs.failures[0].find("The profile \"" + (folder / name) +
                                              "\" could not be loaded: "),
              std::string::npos)
        << window.dialogs.failures[0];
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(BrowseStartsIn(), CurrentFolder());  // the initial folder was not derived
  }
}

TEST_F(FormProfileTest, AGivenPathLoadsAsTheButtonWouldWithoutAskingForAFile) {
  folder.createFile("given.profile", ProfileBytes({10, 12, 17}, {"/data/photos/*.jpg", "pre", "",
                                                                 "", "4", "", "0"}));
  // The same bytes are loaded through the button into a second window, which serves as the
  // reference for every control.
  Window byButton;
  Load(folder.contents("given.profile"), byButton);

  form.LoadProfileFrom(folder / "given.profile");
  EXPECT_TRUE(window.dialogs.asked.empty());
  EXPECT_TRUE(window.dialogs.failures.empty());
  for (Control control : AllControls()) {
    EXPECT_EQ(form.State(control), byButton.form.State(control)) << NameOf(control);
  }
  // Two windows that both loaded nothing would also agree, so these checks make sure that the
  // profile took effect.
  EXPECT_TRUE(form.Ticked(CheckBox17));
  EXPECT_TRUE(form.Enabled(Edit5));
  EXPECT_EQ(BrowseStartsIn(), "/data/photos");
}

TEST_F(FormProfileTest, AGivenPathThatCannotBeLoadedGetsTheButtonsNoticeAndChangesNothing) {
  folder.createFile("short.profile", std::string(10, '\1'));
  for (const char* name : {"missing.profile", "short.profile"}) {
    SCOPED_TRACE(name);
    // Both windows are new in each pass, so each failure list holds that pass's notice alone.
    Window byButton;
    byButton.dialogs.answers.push_back(folder / name);
    byButton.Click(Button4);
    ASSERT_EQ(byButton.dialogs.failures.size(), 1u);

    Window given;
    given.form.LoadProfileFrom(folder / name);
    EXPECT_TRUE(given.dialogs.asked.empty());
    // The path is the same for both, so the notices must match word for word, including the
    // reason.
    EXPECT_EQ(given.dialogs.failures, byButton.dialogs.failures);
    for (Control control : AllControls()) {
      EXPECT_EQ(given.form.State(control), InitialState(control)) << NameOf(control);
    }
  }
  // Like a load through the button, it turns on the dialogs' current-folder rule.
  form.LoadProfileFrom(folder / "missing.profile");
  EXPECT_EQ(BrowseStartsIn(), CurrentFolder());
}

// What a file manager starts the program on. A folder (a name with spaces and brackets, with
// or without a final separator) becomes the pattern of every file in it,
// exactly as if the user had typed that pattern; a profile loads as before, and a path that is
// neither gets the profile's notice.
TEST_F(FormProfileTest, TheProgramStartsOnAFolderAsItsPatternOrOnAProfile) {
  // The blanks and brackets must reach the pattern unchanged, with nothing escaped or quoted.
  const std::string odd = folder.createDir("odd [1] name");
  folder.createFile("given.profile",
                    ProfileBytes({12, 13}, {"/data/*.jpg", "pre", "", "", "0", "", "0"}));
  FormSettings settings;  // the separators as the platform's front end sets them
  settings.folderSeparators = platform::PathSeparator() == '/' ? "/" : "\\/";
  const std::string pattern = odd + platform::PathSeparator() + "*.*";
  // Both spellings must give the same pattern: no doubled separator, and no step up to the parent
  // folder, which is what the "*.*" button does with a text that ends in a separator.
  for (const std::string& argument : {odd, odd + platform::PathSeparator()}) {
    SCOPED_TRACE(argument);
    // The window with the typed pattern is the reference, so the start must also have run the
    // pattern's rule and left every other control alone.
    Window typed(settings);
    typed.form.UserSetsText(Edit1, pattern);
    Window given(settings);
    given.form.StartWith(argument);
    EXPECT_EQ(given.form.Text(Edit1), pattern);
    EXPECT_TRUE(given.form.Enabled(Button3));
    EXPECT_TRUE(given.dialogs.failures.empty());
    for (Control control : AllControls()) {
      EXPECT_EQ(given.form.State(control), typed.form.State(control)) << NameOf(control);
    }
  }

  Window byPath;
  byPath.form.LoadProfileFrom(folder / "given.profile");
  // A file is handed on to the profile load, so the result must equal that of LoadProfileFrom on
  // the same path.
  form.StartWith(folder / "given.profile");
  EXPECT_TRUE(window.dialogs.failures.empty());
  for (Control control : AllControls()) {
    EXPECT_EQ(form.State(control), byPath.form.State(control)) << NameOf(control);
  }

  Window missing;
  // Nothing exists at this path, so it is not taken for a folder; it goes the way of a profile,
  // fails there with one notice and leaves the pattern empty.
  missing.form.StartWith(folder / "missing");
  ASSERT_EQ(missing.dialogs.failures.size(), 1u);
  EXPECT_NE(missing.dialogs.failures[0].find("could not be loaded"), std::string::npos);
  EXPECT_EQ(missing.form.Text(Edit1), "");
}

}  // namespace
}  // namespace quindova::form::testing
